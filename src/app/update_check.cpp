/*
 * Fetches the update manifest on a detached thread and reports the result in a dialog on the main
 * thread. The worker waits for the reply, packs success or failure into an Outcome and posts it
 * through the door, which the destructor revokes. The dialog step alone compares versions.
 */
#include "app/update_check.h"

#include "app/dialogs.h"
#include "app/theme.h"
#include "app/update_version.h"
#include "core/app_info.h"
#include "core/settings.h"
#include "i18n/catalogue.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QWidget>

#include <thread>

namespace selvane::app {

std::atomic<int> UpdateCheck::live_checks_{0};

namespace {

// One GET with a 10-second limit for connecting and for each wait for data;
// redirects are followed.
UpdateCheck::Outcome fetch_manifest(const QString& url)
{
    UpdateCheck::Outcome out;
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::UserAgentHeader, update_user_agent());
    req.setTransferTimeout(10000);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply reports through signals, so the worker thread needs an event loop of its own. The
    // finished signal also follows an error or a timeout, so the wait ends in those cases too.
    QEventLoop loop;
    QNetworkReply* reply = nam.get(req);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        out.error = reply->errorString();
        delete reply;
        return out;
    }
    delete reply;
    const ManifestReading m = read_update_manifest(body);
    if (!m.ok) {
        out.error = m.error;
        return out;
    }
    // Set only after the manifest has been read, so an answer that cannot be parsed is shown as a
    // failed check.
    out.reached = true;
    out.version = m.version;
    return out;
}

} // namespace

UpdateCheck::UpdateCheck(UserDialogs& dialogs, QWidget* window)
    : QObject(window), dialogs_(dialogs), window_(window), door_(std::make_shared<MainThreadDoor>(this))
{
}

UpdateCheck::~UpdateCheck()
{
    door_->revoke();
}

UpdateCheck::Outcome UpdateCheck::_check_for_updates_worker()
{
    return fetch_manifest(setting(Setting::UpdateVersionUrl));
}

void UpdateCheck::_check_for_updates()
{
    // Counted before the thread starts, so live_checks never misses one that is just being
    // launched.
    ++live_checks_;
    // The thread holds its own copy of the door handle, which keeps the door alive if this object
    // goes first. The worker is static and `this` is used only inside the posted closure.
    std::thread([door = door_, this] {
        const Outcome outcome = _check_for_updates_worker();
        door->post([this, outcome] { show_outcome(outcome); });
        --live_checks_;
    }).detach();
}

// A manifest without a version gives an empty text, which _ver reads as {0}. Against an installed
// 1.0.2 that is not newer, so it ends in the "none" dialog.
void UpdateCheck::show_outcome(const Outcome& outcome)
{
    const QString cur = QString::fromLatin1(APP_VERSION);
    if (!outcome.reached) {
        dialogs_.error(window_, _(QStringLiteral("upd_check_failed_title")),
                       _(QStringLiteral("upd_check_failed_msg"), {{QStringLiteral("err"), outcome.error}}));
    } else if (!version_is_newer(outcome.version, cur)) {
        dialogs_.info(window_, _(QStringLiteral("upd_none_title")),
                      _(QStringLiteral("upd_none_msg"), {{QStringLiteral("ver"), cur}}));
    } else {
        const bool yes =
            dialogs_.ask_yes_no(window_, _(QStringLiteral("upd_available_title")),
                                _(QStringLiteral("upd_available_msg"),
                                  {{QStringLiteral("cur"), cur}, {QStringLiteral("new"), outcome.version}}));
        if (yes)
            dialogs_.open_url(QUrl(setting(_WINDOWS ? Setting::UpdateDownloadWin : Setting::UpdateDownloadMac)));
    }
    Q_EMIT check_done();
}

} // namespace selvane::app

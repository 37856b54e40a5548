#include "services/http.h"

#include "i18n/catalogue.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace selvane {

QString timeout_message(double seconds)
{
    return _(QStringLiteral("log_timeout_after"), {{QStringLiteral("n"), QString::number(seconds, 'f', 0)}});
}

ServiceError search_failure(const QString& service, const ServiceError& failure)
{
    const bool timed_out = dynamic_cast<const HttpTimeout*>(&failure) != nullptr;
    return ServiceError(_(timed_out ? QStringLiteral("svc_timed_out") : QStringLiteral("svc_unreachable"),
                          {{QStringLiteral("service"), service}, {QStringLiteral("err"), failure.message()}}));
}

namespace {

// How long a caller whose hard limit expired lets the aborted request wind
// down before leaving its thread to end alone.
constexpr std::chrono::milliseconds kWindDown{500};

// What the caller and the request's thread share. The thread owns every Qt
// object; the caller only ever posts an abort to `context` while holding the
// lock, and the thread clears `context` under the lock before destroying it.
struct Exchange {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    QObject* context = nullptr;
    QNetworkReply* reply = nullptr;
    QByteArray body;
    bool failed = false;
    bool timed_out = false;
    QString message;
};

// Qt's texts may name the address, and an address may carry a key (AcoustID).
QString without_address(QString message, const QUrl& url)
{
    const QString bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
    for (const QString& form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()})
        message.replace(form, bare);
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        message.replace(query, QString());
    return message;
}

// The door speaks HTTP only: addresses from services' replies must not reach
// local files or other protocols, neither directly nor by a redirect.
bool is_web_address(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString refused_address_message()
{
    return _(QStringLiteral("svc_address_refused"));
}

bool is_success(int status)
{
    return status >= 200 && status < 300;
}

QNetworkReply* send(QNetworkAccessManager& nam, const HttpRequest& request, const QUrl& url)
{
    QNetworkRequest r(url);
    r.setTransferTimeout(request.wait_ms);
    // Each redirect is checked here: web addresses only, never https to http.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        r.setRawHeader(name, value);
    if (request.method == "GET")
        return nam.get(r);
    if (request.method == "POST")
        return nam.post(r, request.body);
    return nam.sendCustomRequest(r, request.method, request.body);
}

void settle(Exchange& ex, QNetworkReply& reply, const HttpRequest& request, const QUrl& url)
{
    const QVariant status_attr = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = status_attr.isValid() ? status_attr.toInt() : 0;
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // Nobody but the transfer timer cancels a request that the caller still awaits.
        ex.failed = true;
        ex.timed_out = true;
        ex.message = timeout_message(request.wait_ms / 1000.0);
    } else if (status != 0 && !is_success(status)) {
        ex.failed = true;
        const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        ex.message =
            _(QStringLiteral("svc_http_error"), {{QStringLiteral("status"), status}, {QStringLiteral("reason"), reason}})
                .trimmed();
    } else if (error != QNetworkReply::NoError) {
        ex.failed = true;
        ex.message = without_address(reply.errorString(), url);
    } else {
        ex.body = reply.readAll();
    }
}

void run_exchange(const std::shared_ptr<Exchange>& ex, const HttpRequest& request)
{
    {
        QEventLoop loop;
        QNetworkAccessManager nam;
        QObject context;
        const QUrl url(request.url);
        QPointer<QNetworkReply> reply = send(nam, request, url);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        bool refused_redirect = false;
        QObject::connect(reply, &QNetworkReply::redirected, &context, [&, url](const QUrl& to) {
            const QUrl target = url.resolved(to);
            const bool downgrade = url.scheme().toLower() == QLatin1String("https") &&
                                   target.scheme().toLower() != QLatin1String("https");
            if (is_web_address(target) && !downgrade) {
                Q_EMIT reply->redirectAllowed();
            } else {
                refused_redirect = true;
                reply->abort();
            }
        });
        {
            std::lock_guard lock(ex->m);
            if (ex->abandoned)
                reply->abort();
            else {
                ex->context = &context;
                ex->reply = reply;
            }
        }
        if (!reply->isFinished())
            loop.exec();
        // Qt itself stops at a redirect to a scheme it would not follow.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && reply->hasRawHeader("Location"))
            refused_redirect = true;
        {
            std::lock_guard lock(ex->m);
            ex->context = nullptr;
            ex->reply = nullptr;
            if (!ex->abandoned) {
                if (refused_redirect) {
                    ex->failed = true;
                    ex->message = refused_address_message();
                } else {
                    settle(*ex, *reply, request, url);
                }
            }
        }
        delete reply;
    }
    {
        std::lock_guard lock(ex->m);
        ex->done = true;
    }
    ex->cv.notify_all();
}

// Called with the lock held while the request's thread still runs its loop.
// The abort itself runs in that thread, where the reply lives; the reply is
// only deleted after `context` is cleared, so the check under the lock keeps
// it alive for the call.
void post_abort(const std::shared_ptr<Exchange>& ex)
{
    QNetworkReply* reply = ex->reply;
    QMetaObject::invokeMethod(
        ex->context,
        [ex, reply] {
            std::lock_guard lock(ex->m);
            if (ex->context)
                reply->abort();
        },
        Qt::QueuedConnection);
}

} // namespace

QByteArray http_fetch(const HttpRequest& request)
{
    if (!is_web_address(QUrl(request.url)))
        throw ServiceError(refused_address_message());
    auto ex = std::make_shared<Exchange>();
    std::thread worker(run_exchange, ex, request);
    std::unique_lock lock(ex->m);
    const auto finished = [&ex] { return ex->done; };
    if (request.total_sec) {
        const auto limit = std::chrono::milliseconds(static_cast<long long>(*request.total_sec * 1000.0));
        if (!ex->cv.wait_for(lock, limit, finished)) {
            ex->abandoned = true;
            if (ex->context)
                post_abort(ex);
            const bool wound_down = ex->cv.wait_for(lock, kWindDown, finished);
            lock.unlock();
            if (wound_down)
                worker.join();
            else
                worker.detach(); // it ends at its inner wait limit at the latest
            throw HttpTimeout(timeout_message(*request.total_sec));
        }
    } else {
        ex->cv.wait(lock, finished);
    }
    lock.unlock();
    worker.join();
    if (ex->failed) {
        if (ex->timed_out)
            throw HttpTimeout(ex->message);
        throw ServiceError(ex->message);
    }
    return std::move(ex->body);
}

QByteArray _http_get(const QString& url, const HttpHeaders& headers, double total_sec)
{
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    request.total_sec = total_sec;
    return http_fetch(request);
}

} // namespace selvane

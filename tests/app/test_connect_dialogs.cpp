#include "gui_support.h"
#include "service_fake.h"

#include "app/app_state.h"
#include "app/output_panel.h"
#include "editor/connect_dialogs.h"
#include "editor/id3_page.h"
#include "editor/online_lookup.h"
#include "i18n/catalogue.h"
#include "services/credentials.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace selvane {
namespace {

using test::ServiceReply;
using test::ServiceRequest;

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QFile::Permissions mode_of(const QString& path)
{
    return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                       QFile::ExeOther);
}

QString text_of(const char* key)
{
    return _(QString::fromLatin1(key));
}

// A window whose credentials start empty in the test's home folder and are
// emptied again at the end.
struct ConnectFixture {
    ConnectFixture()
    {
        forget_credentials();
    }
    ~ConnectFixture()
    {
        test::wait_until([] { return app::ServiceConnect::live_requests() == 0; });
        forget_credentials();
    }
    static void forget_credentials()
    {
        _discogs_save_token(QString(), QString());
        _spotify_save_creds(QString(), QString());
        QFile::remove(_ACOUSTID_KEY_FILE());
        _acoustid_load_key();
    }

    test::GuiWindow w = test::make_window_on_page(2);
    app::Id3Page& page = *w.app->id3_page();
    app::OnlineLookup& lookup = *page.findChild<app::OnlineLookup*>();
};

// Discogs' OAuth endpoints: the request token can fail, the access token
// needs the PIN "731-204".
struct DiscogsFake {
    explicit DiscogsFake(std::atomic<int>& request_status)
        : fake([&request_status](const ServiceRequest& r) {
              if (r.path == "/oauth/request_token")
                  return request_status == 200
                             ? ServiceReply{200, "oauth_token=req-t%C3%B6k&oauth_token_secret=req-sec", "text/plain"}
                             : ServiceReply{request_status.load(), "{}"};
              if (r.path == "/oauth/access_token")
                  return r.authorization.contains("oauth_verifier=\"731-204\"")
                             ? ServiceReply{200, "oauth_token=acc-tok&oauth_token_secret=acc-sec", "text/plain"}
                             : ServiceReply{401, "oauth_problem=verifier_invalid", "text/plain"};
              return ServiceReply{404, "{}"};
          })
    {
        fake.point("SELVANE_DISCOGS_API_URL");
        fake.point("SELVANE_DISCOGS_WEB_URL", QStringLiteral("https://www.discogs.test"));
        fake.point("SELVANE_DISCOGS_CONSUMER_KEY", QStringLiteral("consumer-key"));
        fake.point("SELVANE_DISCOGS_CONSUMER_SECRET", QStringLiteral("consumer-secret"));
        fake.point("SELVANE_CONTACT_EMAIL", QStringLiteral("dj@example.org"));
    }
    int count(const QByteArray& path) const
    {
        int n = 0;
        for (const ServiceRequest& r : fake.requests())
            n += r.path == path ? 1 : 0;
        return n;
    }
    test::ServiceFake fake;
};

TEST(ConnectDialogs, DiscogsPinFlowFromFailureToConnectedAndBack)
{
    ConnectFixture f;
    std::atomic<int> request_status = 503;
    DiscogsFake discogs(request_status);
    QPushButton* button = f.page._discogs_connect_btn;
    EXPECT_EQ(button->text(), text_of("discogs_connect_btn"));
    ASSERT_TRUE(button->isEnabled());

    // The request token cannot be had: the error box, the button as before.
    button->click();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), text_of("discogs_connecting"));
    ASSERT_TRUE(test::wait_until([&] { return !f.w.dialogs->shown.isEmpty(); }));
    EXPECT_EQ(f.w.dialogs->shown.last().kind, QStringLiteral("error"));
    EXPECT_EQ(f.w.dialogs->shown.last().title, text_of("discogs_title"));
    EXPECT_TRUE(f.w.dialogs->shown.last().text.startsWith(text_of("discogs_connect_failed").section('{', 0, 0)));
    EXPECT_TRUE(f.w.dialogs->shown.last().text.contains(QStringLiteral("503")));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), text_of("discogs_connect_btn"));

    // The PIN dialog: an empty PIN asks for one, a wrong one shows the
    // service's answer and keeps the dialog, the right one connects.
    request_status = 200;
    int modal_runs = 0;
    QStringList statuses;
    bool accepted = false;
    f.w.dialogs->on_modal = [&](QDialog& d) {
        ++modal_runs;
        auto& pin = dynamic_cast<app::DiscogsPinDialog&>(d);
        EXPECT_TRUE(button->isEnabled()) << "enabled again while the PIN dialog is open";
        EXPECT_EQ(button->text(), text_of("discogs_connect_btn"));
        EXPECT_EQ(pin.pin_edit->echoMode(), QLineEdit::Normal);
        pin.open_btn->click();

        pin.pin_edit->setText(QStringLiteral("   "));
        pin.connect_btn->click();
        statuses << pin.status_lbl->text();
        EXPECT_EQ(discogs.count("/oauth/access_token"), 0);

        pin.pin_edit->setText(QStringLiteral("999-999"));
        pin.connect_btn->click();
        statuses << pin.status_lbl->text();
        EXPECT_FALSE(pin.connect_btn->isEnabled());
        EXPECT_TRUE(test::wait_until([&] { return pin.connect_btn->isEnabled(); }));
        statuses << pin.status_lbl->text();
        EXPECT_NE(pin.result(), QDialog::Accepted);
        EXPECT_FALSE(QFile::exists(_DISCOGS_TOKEN_FILE()));

        pin.pin_edit->setText(QStringLiteral(" 731-204 "));
        pin.connect_btn->click();
        EXPECT_TRUE(test::wait_until([&] { return pin.result() == QDialog::Accepted; }));
        accepted = pin.result() == QDialog::Accepted;
    };
    button->click();
    ASSERT_TRUE(test::wait_until([&] { return modal_runs == 1; }));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(statuses, (QStringList{text_of("discogs_pin_enter_hint"), text_of("discogs_connecting"),
                                     _(QStringLiteral("discogs_error"),
                                       {{QStringLiteral("msg"), QStringLiteral("HTTP error 401: Failed")}})}));
    ASSERT_EQ(f.w.dialogs->opened.size(), 1);
    EXPECT_EQ(f.w.dialogs->opened[0].toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.discogs.test/de/oauth/authorize?oauth_token=req-t%C3%B6k"));
    // Both attempts used the one request token.
    int with_request_token = 0;
    for (const ServiceRequest& r : discogs.fake.requests())
        with_request_token += r.path == "/oauth/access_token" && r.authorization.contains("oauth_token=\"req-t%C3%B6k\"");
    EXPECT_EQ(with_request_token, 2);

    EXPECT_EQ(button->text(), text_of("discogs_connected"));
    EXPECT_EQ(_discogs_token(), QStringLiteral("acc-tok"));
    EXPECT_EQ(mode_of(_DISCOGS_TOKEN_FILE()), kOwnerOnly);
    EXPECT_FALSE(f.w.app->output().log_text().contains(QStringLiteral("731-204")));
    EXPECT_FALSE(f.page.lookup_status_lbl->text().contains(QStringLiteral("731-204")));

    // Connected: the question; no keeps the token, yes deletes its file.
    f.w.dialogs->yes_no_answers << false << true;
    button->click();
    EXPECT_TRUE(QFile::exists(_DISCOGS_TOKEN_FILE()));
    EXPECT_EQ(f.w.dialogs->shown.last().title, text_of("discogs_title"));
    EXPECT_EQ(f.w.dialogs->shown.last().text, text_of("discogs_disconnect_confirm"));
    button->click();
    EXPECT_FALSE(QFile::exists(_DISCOGS_TOKEN_FILE()));
    EXPECT_EQ(button->text(), text_of("discogs_connect_btn"));
    EXPECT_EQ(modal_runs, 1);
}

TEST(ConnectDialogs, SpotifyNeedsBothFieldsAndReturnsAtOnce)
{
    ConnectFixture f;
    test::ServiceFake fake([](const ServiceRequest&) { return ServiceReply{404, "{}"}; });
    fake.point("SELVANE_SPOTIFY_DASHBOARD_URL", QStringLiteral("https://dev.spotify.test/my-dashboard"));
    QPushButton* button = f.page._spotify_connect_btn;
    EXPECT_EQ(button->text(), text_of("spotify_connect_btn"));

    // Non-modal for the program: the click returns with the dialog open.
    button->click();
    app::SpotifyDialog* dialog = f.lookup.connect_dialogs().spotify_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->secret_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->id_edit->echoMode(), QLineEdit::Normal);
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral(": dev.spotify.test/my-dashboard\n"))) << texts.join('|').toStdString();
    dialog->dashboard_btn->click();
    ASSERT_EQ(f.w.dialogs->opened.size(), 1);
    EXPECT_EQ(f.w.dialogs->opened[0], QUrl(QStringLiteral("https://dev.spotify.test/my-dashboard")));

    const struct {
        const char* id;
        const char* secret;
    } incomplete[] = {{"a1b2c3", ""}, {"", "s3cr3t"}, {"  ", "s3cr3t"}, {"a1b2c3", "   "}};
    for (const auto& c : incomplete) {
        dialog->status_lbl->clear();
        dialog->id_edit->setText(QString::fromLatin1(c.id));
        dialog->secret_edit->setText(QString::fromLatin1(c.secret));
        dialog->save_btn->click();
        EXPECT_EQ(dialog->status_lbl->text(), text_of("spotify_fields_required")) << c.id << '|' << c.secret;
        EXPECT_TRUE(_spotify_client_id().isEmpty() && _spotify_client_secret().isEmpty());
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_EQ(button->text(), text_of("spotify_connect_btn"));

    dialog->id_edit->setText(QStringLiteral(" a1b2c3 "));
    dialog->secret_edit->setText(QStringLiteral("s3cr3t"));
    dialog->save_btn->click();
    EXPECT_EQ(_spotify_client_id(), QStringLiteral("a1b2c3"));
    EXPECT_EQ(_spotify_client_secret(), QStringLiteral("s3cr3t"));
    EXPECT_EQ(mode_of(_SPOTIFY_CREDS_FILE()), kOwnerOnly);
    EXPECT_EQ(button->text(), text_of("spotify_connected"));
    EXPECT_TRUE(test::wait_until([&] { return f.lookup.connect_dialogs().spotify_dialog() == nullptr; }));

    f.w.dialogs->yes_no_answers << true;
    button->click();
    EXPECT_EQ(f.w.dialogs->shown.last().text, text_of("spotify_disconnect_confirm"));
    EXPECT_TRUE(_spotify_client_id().isEmpty());
    EXPECT_EQ(button->text(), text_of("spotify_connect_btn"));
}

TEST(ConnectDialogs, AcoustIdKeyDialogFromTheFingerprintButton)
{
    ConnectFixture f;
    QTemporaryDir dir;
    const QString file =
        test::tagged_mp3(dir.path(), QString::fromUtf8("Ночной «Drive» 🌙.mp3"), {{QStringLiteral("title"), QStringLiteral("Drive")}});
    app::AppState& state = f.w.app->state();
    state._id3_list.replace({file});
    const auto view = state._id3_tags.rebuild_view();
    state._id3_list.apply_filter_sort(view.tags, view.search);
    ASSERT_TRUE(state._id3_list.choose_row(0));
    f.page._id3_on_select();
    ASSERT_TRUE(f.page.fingerprint_btn->isEnabled());

    // No key: the dialog instead of a lookup; the form is untouched.
    f.page.fingerprint_btn->click();
    app::AcoustidKeyDialog* dialog = f.lookup.connect_dialogs().acoustid_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(f.page.undo_btn->isEnabled());
    EXPECT_TRUE(f.page.lookup_status_lbl->text().isEmpty());
    EXPECT_EQ(dialog->key_edit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->key_edit->text().isEmpty());
    dialog->key_edit->setText(QStringLiteral(" aC0u5t1dK3y "));
    dialog->save_btn->click();
    EXPECT_EQ(_acoustid_api_key(), QStringLiteral("aC0u5t1dK3y"));
    EXPECT_EQ(mode_of(_ACOUSTID_KEY_FILE()), kOwnerOnly);
    ASSERT_TRUE(test::wait_until([&] { return f.lookup.connect_dialogs().acoustid_dialog() == nullptr; }));

    // Opened again: preset with the stored key as bullets; emptied, it keeps it.
    f.lookup.connect_dialogs()._acoustid_key_dialog();
    dialog = f.lookup.connect_dialogs().acoustid_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->key_edit->text(), QStringLiteral("aC0u5t1dK3y"));
    EXPECT_EQ(dialog->key_edit->echoMode(), QLineEdit::Password);
    dialog->key_edit->clear();
    dialog->save_btn->click();
    EXPECT_EQ(_acoustid_api_key(), QStringLiteral("aC0u5t1dK3y"));
    ASSERT_TRUE(test::wait_until([&] { return f.lookup.connect_dialogs().acoustid_dialog() == nullptr; }));
    EXPECT_FALSE(f.w.app->output().log_text().contains(QStringLiteral("aC0u5t1dK3y")));
}

} // namespace
} // namespace selvane

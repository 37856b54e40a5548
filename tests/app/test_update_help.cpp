#include "gui_support.h"

#include "app/header_bar.h"
#include "app/help_dialog.h"
#include "app/update_check.h"
#include "app/update_version.h"
#include "app/widgets.h"
#include "core/settings.h"
#include "i18n/language.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace selvane {
namespace {

TEST(UpdateVersion, ComparesAsNumberSequences)
{
    struct Case {
        const char* candidate;
        bool newer_than_1_0_0;
    };
    const Case cases[] = {
        {"1.0.0", false},  {"1.0.1", true},       {"1.1", true}, {"1.0", false},  {"2", true},    {"0.9.9", false},
        {"1.0.0.1", true}, {"2.0.0-beta", false}, {"", false},   {"1..2", false}, {"10.0", true}, {"1.0.0 ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version_is_newer(QString::fromLatin1(c.candidate), QStringLiteral("1.0.0")), c.newer_than_1_0_0)
            << c.candidate;
    EXPECT_EQ(_ver(QStringLiteral("1.0.0-beta")), QList<qint64>{0});
    EXPECT_EQ(_ver(QStringLiteral("3.12.7")), (QList<qint64>{3, 12, 7}));
}

TEST(UpdateVersion, ReadsTheManifestVersionMember)
{
    EXPECT_EQ(read_update_manifest(R"({"version": " 1.2.3 ", "notes": "x"})").version, QStringLiteral("1.2.3"));
    EXPECT_EQ(read_update_manifest(R"({"version": 2})").version, QStringLiteral("2"));
    EXPECT_EQ(read_update_manifest(R"({"version": 1.5})").version, QStringLiteral("1.5"));
    const ManifestReading missing = read_update_manifest(R"({"other": 1})");
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.version, QString());
    EXPECT_FALSE(read_update_manifest(R"(["1.0.1"])").ok);
    EXPECT_FALSE(read_update_manifest("not json").ok);
    EXPECT_FALSE(read_update_manifest("{\"version\": \"\xff\"}").ok);
    EXPECT_EQ(update_user_agent(), QStringLiteral("Vantorel_-_Selvane_1.0.0"));
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("SELVANE_UPDATE_VERSION_URL", server.url().toUtf8());
        set_current_lang(QStringLiteral("en"));
    }
    void TearDown() override
    {
        test::wait_for_workers();
        qunsetenv("SELVANE_UPDATE_VERSION_URL");
        set_current_lang(QStringLiteral("de"));
    }
    // Runs one check from the header's label and returns the dialog it ended with.
    test::ScriptedDialogs::Shown check(test::GuiWindow& w)
    {
        const auto before = w.dialogs->shown.size();
        w.app->header()->update_lbl->click();
        EXPECT_TRUE(test::wait_until([&] { return w.dialogs->shown.size() > before; }));
        return w.dialogs->shown.value(before);
    }

    test::UpdateServer server;
};

TEST_F(UpdateCheckTest, ManifestVersionsDecideTheOutcome)
{
    struct Case {
        QByteArray body;
        const char* kind;
        const char* offered; // the version named in the question
    };
    const Case cases[] = {
        {R"({"version": "1.0.0"})", "info", nullptr},
        {R"({"version": "1.0.1"})", "yes_no", "1.0.1"},
        {R"({"version": "1.1"})", "yes_no", "1.1"},
        {R"({"version": "1.0"})", "info", nullptr},
        {R"({"version": "2.0.0-beta"})", "info", nullptr},
        {R"({"name": "x"})", "info", nullptr},
        {R"({"version": 2})", "yes_no", "2"},
        {R"(["1.0.1"])", "error", nullptr},
    };
    test::GuiWindow w = test::make_window();
    for (const Case& c : cases) {
        server.answer(200, c.body);
        const auto shown = check(w);
        EXPECT_EQ(shown.kind, QString::fromLatin1(c.kind)) << c.body.constData();
        if (shown.kind == QLatin1String("info")) {
            EXPECT_EQ(shown.title, QStringLiteral("No Update Available"));
            EXPECT_EQ(shown.text, QStringLiteral("You are already running the latest version 1.0.0."));
        }
        if (c.offered) {
            EXPECT_EQ(shown.title, QStringLiteral("Update Available"));
            EXPECT_TRUE(shown.text.contains(
                QStringLiteral("Installed:   1.0.0\nAvailable:   %1\n").arg(QLatin1String(c.offered))))
                << shown.text.toStdString();
        }
        if (shown.kind == QLatin1String("error")) {
            EXPECT_EQ(shown.title, QStringLiteral("Update Check Failed"));
        }
    }
    // Nothing was opened: every question was answered no.
    EXPECT_TRUE(w.dialogs->opened.isEmpty());
    ASSERT_FALSE(server.requests.isEmpty());
    EXPECT_TRUE(server.requests.first().contains("User-Agent: Vantorel_-_Selvane_1.0.0\r\n"));
}

TEST_F(UpdateCheckTest, YesOpensTheDownloadAddress)
{
    server.answer(200, R"({"version": "1.0.1"})");
    test::GuiWindow w = test::make_window();
    w.dialogs->yes_no_answers.enqueue(true);
    w.app->check_updates_action()->trigger();
    ASSERT_TRUE(test::wait_until([&] { return !w.dialogs->opened.isEmpty(); }));
    EXPECT_EQ(w.dialogs->opened.first(), QUrl(setting(Setting::UpdateDownloadMac)));
}

TEST_F(UpdateCheckTest, ServerErrorsShowTheFailureWithTheCause)
{
    server.answer(404, "missing");
    test::GuiWindow w = test::make_window();
    auto shown = check(w);
    EXPECT_EQ(shown.kind, QStringLiteral("error"));
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Could not reach update server.\n\n")))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("Not Found"))) << shown.text.toStdString();

    // Nobody listens on this port any more.
    QTcpServer gone;
    gone.listen(QHostAddress::LocalHost, 0);
    const quint16 port = gone.serverPort();
    gone.close();
    qputenv("SELVANE_UPDATE_VERSION_URL", QStringLiteral("http://127.0.0.1:%1/v.json").arg(port).toUtf8());
    shown = check(w);
    EXPECT_EQ(shown.kind, QStringLiteral("error"));
    EXPECT_GT(shown.text.size(), QStringLiteral("Could not reach update server.\n\n").size());
}

TEST(HelpDialog, LinksOpenTheirAddressesAndTheManualFollowsTheLanguage)
{
    test::GuiWindow w = test::make_window();
    w.app->resize(1400, 900);
    w.app->move(100, 50);
    for (const char* lang : {"de", "en", "es", "it", "pl", "ru"}) {
        set_current_lang(QString::fromLatin1(lang));
        bool ran = false;
        w.dialogs->on_modal = [&](QDialog& d) {
            ran = true;
            auto& help = dynamic_cast<app::HelpDialog&>(d);
            ASSERT_EQ(help.links().size(), 3);
            EXPECT_EQ(help.links()[0].label->text(), setting(Setting::WebsiteName));
            EXPECT_EQ(help.links()[1].url.toString(), QStringLiteral("mailto:") + setting(Setting::ContactEmail));
            const Setting manual =
                QLatin1String(lang) == QLatin1String("de") ? Setting::ManualUrlDe : Setting::ManualUrlEn;
            EXPECT_EQ(help.links()[2].url, QUrl(setting(manual))) << lang;
            // Pointing at a link turns it orange-red; leaving turns it back.
            help.links()[0].label->set_hovered(true);
            EXPECT_TRUE(help.links()[0].label->styleSheet().contains(QStringLiteral("#BB4411")));
            help.links()[0].label->set_hovered(false);
            EXPECT_TRUE(help.links()[0].label->styleSheet().contains(QStringLiteral("#1E55BB")));
            const QRect m = w.app->geometry();
            EXPECT_EQ(d.x(), m.x() + (m.width() - d.width()) / 2);
            EXPECT_EQ(d.y(), m.y() + (m.height() - d.height()) / 2);
            help.links()[2].label->click();
        };
        w.app->header()->help_lbl->click();
        EXPECT_TRUE(ran);
    }
    set_current_lang(QStringLiteral("de"));
    ASSERT_EQ(w.dialogs->opened.size(), 6);
    EXPECT_EQ(w.dialogs->opened[0], QUrl(setting(Setting::ManualUrlDe)));
    EXPECT_EQ(w.dialogs->opened[1], QUrl(setting(Setting::ManualUrlEn)));
}

} // namespace
} // namespace selvane

// Tag all and cover all through the window, against a local stand-in for
// MusicBrainz and the Cover Art Archive: the log, the held-back controls
// while a run writes, the connect flow for a source without credentials, and
// the form after a run.
#include "gui_support.h"

#include "app/output_panel.h"
#include "editor/bulk_tools.h"
#include "editor/cover_view.h"
#include "editor/file_panel.h"
#include "editor/id3_page.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "services/credentials.h"
#include "support/bulk_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace selvane {
namespace {

using test::cover_bytes;

class BulkToolsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        dir = test::make_temp_dir(QStringLiteral("Online Ä"));
        tools = w.app->findChild<app::BulkTools*>();
        ASSERT_NE(tools, nullptr);
        tools->set_pause([this](int) { ++pauses; });
    }

    // The Batch & Export page's buttons that start a writer.
    QList<QPushButton*> writers()
    {
        const app::AppState& s = state();
        return {s._id3_tag_all_btn, s._id3_cover_all_btn, s._id3_analyse_all_btn, s._id3_batch_set_btn,
                s._id3_rename_btn};
    }
    QString field(const char* key) { return form()._id3_vars.value(QString::fromLatin1(key))->text(); }


    app::BulkTools* tools = nullptr;
    QString dir;
    int pauses = 0;
};

TEST_F(BulkToolsTest, TagAllWritesEveryFileHoldsBackWritersAndShowsTheCurrentFileAnew)
{
    test::FakeMusicServices services;
    services.add_recording(QStringLiteral("Sun Is Shining"), QStringLiteral("Axwell Λ Ingrosso"),
                           QStringLiteral("More Than You Know"), QStringLiteral("2017-06-02"), QStringLiteral("rel-ax"));
    services.add_cover(QStringLiteral("rel-ax"), cover_bytes(QStringLiteral("ax")));
    services.add_recording(QStringLiteral("Levels"), QStringLiteral("Avicii"), QString(), QString(),
                           QStringLiteral("rel-av"));
    const QString a = QString::fromUtf8("Axwell Λ Ingrosso – Sun Is Shining (Extended).mp3");
    const QString b = QString::fromUtf8("Avicii: \"Levels\" 🎹.mp3");
    const QString c = QString::fromUtf8("Кино - Группа крови.mp3");
    const QStringList files{
        test::tagged_mp3(dir, a, {{"artist", QString::fromUtf8("Axwell Λ Ingrosso")}, {"title", "Sun Is Shining"},
                                  {"rg_gain", "-5.00 dB"}}),
        test::tagged_mp3(dir, b, {{"artist", "Avicii"}, {"title", "Levels"}}, cover_bytes(QStringLiteral("own"))),
        test::tagged_mp3(dir, c, {{"genre", "Rock"}})};
    load(files);
    choose(files[0]);
    form()._id3_vars.value(QStringLiteral("title"))->setText(QStringLiteral("unsaved"));

    services.hold();
    state()._id3_tag_all();
    // Running: the form's save, both online batches and the other writers
    // wait; a second start and a cover run do nothing.
    EXPECT_TRUE(state()._write_guard.busy());
    EXPECT_FALSE(form().save_btn->isEnabled());
    EXPECT_FALSE(form().analyse_btn->isEnabled());
    for (QPushButton* b : writers())
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    ASSERT_TRUE(test::wait_until([&] { return log().contains(QString::fromUtf8("⏱")); }));
    EXPECT_TRUE(log().endsWith(QStringLiteral("[1/3] ") + a + QString::fromUtf8("  ⏱ 30s\n")));
    state()._id3_cover_all();
    state()._id3_tag_all();
    services.release();
    ASSERT_TRUE(test::wait_until([&] { return !tools->running(); }));

    EXPECT_EQ(log(), _(QStringLiteral("log_tag_all_header"), {{QStringLiteral("n"), 3}}) + QStringLiteral("[1/3] ") + a +
                         QString::fromUtf8("  ✓ Axwell Λ Ingrosso — Sun Is Shining  (More Than You Know, 2017) + Cover\n") +
                         QStringLiteral("[2/3] ") + b + QString::fromUtf8("  ✓ Avicii — Levels\n") +
                         QStringLiteral("[3/3] ") + c + QString::fromUtf8("  — No match\n") +
                         QString::fromUtf8("\nDone — 2 tagged, 1 without match"));
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(services.searches(), 3) << "the batch ran once";
    EXPECT_EQ(w.app->output()._bar->value(), 3);
    EXPECT_EQ(read_cover(files[1]), cover_bytes(QStringLiteral("own")));
    EXPECT_EQ(read_tags(files[0]).value(QStringLiteral("rg_gain")), QStringLiteral("-5.00 dB"));

    // The current file as it is on disk now: fields and cover.
    EXPECT_EQ(field("title"), QStringLiteral("Sun Is Shining"));
    EXPECT_EQ(field("album"), QStringLiteral("More Than You Know"));
    EXPECT_EQ(form().form_state().cover, cover_bytes(QStringLiteral("ax")));
    EXPECT_EQ(form().stored_cover(), cover_bytes(QStringLiteral("ax")));
    EXPECT_FALSE(state()._write_guard.busy());
    EXPECT_TRUE(form().save_btn->isEnabled());
    EXPECT_TRUE(form().analyse_btn->isEnabled());
    for (QPushButton* b : writers())
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
}

TEST_F(BulkToolsTest, ASourceWithoutCredentialsOpensItsConnectFlowAndProcessesNothing)
{
    _discogs_save_token(QString(), QString());
    _spotify_save_creds(QString(), QString());
    const QString file = test::tagged_mp3(dir, QString::fromUtf8("Röyksopp - Eple.mp3"), {{"title", "Eple"}});
    const QByteArray untouched = test::read_file(file);
    load({file});
    int discogs = 0;
    int spotify = 0;
    state()._discogs_auth_dialog = [&] { ++discogs; };
    state()._spotify_auth_dialog = [&] { ++spotify; };
    const QString before = log();

    state()._id3_source_var = QStringLiteral("Discogs");
    state()._id3_tag_all();
    EXPECT_EQ(discogs, 1);
    state()._id3_source_var = QStringLiteral("Spotify");
    state()._id3_tag_all();
    EXPECT_EQ(spotify, 1);

    EXPECT_FALSE(tools->running());
    EXPECT_FALSE(state()._write_guard.busy());
    EXPECT_EQ(log(), before);
    EXPECT_EQ(test::read_file(file), untouched);
}

TEST_F(BulkToolsTest, CoverAllGivesTheCurrentFileItsCoverAndTheFormShowsIt)
{
    test::FakeMusicServices services;
    services.add_recording(QStringLiteral("Cola"), QStringLiteral("CamelPhat & Elderbrook"), QStringLiteral("Cola"),
                           QStringLiteral("2017"), QStringLiteral("rel-co"));
    services.add_cover(QStringLiteral("rel-co"), cover_bytes(QStringLiteral("co")));
    const QString name = QString::fromUtf8("CamelPhat & Elderbrook – Cola.mp3");
    const QString file = test::tagged_mp3(dir, name, {{"artist", "CamelPhat & Elderbrook"}, {"title", "Cola"}});
    load({file});
    choose(file);

    state()._id3_cover_all();
    EXPECT_FALSE(form().save_btn->isEnabled());
    ASSERT_TRUE(test::wait_until([&] { return !tools->running(); }));

    EXPECT_EQ(log(), QString::fromUtf8("Cover search for 1 file(s) — Source: MusicBrainz\n  ✓ ") + name +
                         QString::fromUtf8("\n\nDone — 1 cover(s) saved, 0 skipped\n"));
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(read_cover(file), cover_bytes(QStringLiteral("co")));
    EXPECT_EQ(form().stored_cover(), cover_bytes(QStringLiteral("co")));
    EXPECT_EQ(form().form_state().cover, cover_bytes(QStringLiteral("co")));
    EXPECT_TRUE(form().save_btn->isEnabled());
}

} // namespace
} // namespace selvane

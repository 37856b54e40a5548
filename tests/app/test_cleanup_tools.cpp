// The duplicate search and the genre normalisation through the window: the
// info boxes, the duplicates window, the suggestions dialog with its edits,
// the files rewritten and the write guard.
#include "gui_support.h"
#include "editor/id3_page.h"

#include "app/output_panel.h"
#include "editor/cleanup_tools.h"
#include "editor/file_panel.h"
#include "i18n/language.h"
#include "support/cleanup_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace selvane {
namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

class CleanupToolsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        dir = test::make_temp_dir(u("Sets: „Ibiza“ 🌴"));
    }

    // Answers the next modal dialogs of type D with `act`, counting them.
    template <typename D> void on_dialog(std::function<void(D&)> act)
    {
        w.dialogs->on_modal = [this, act](QDialog& d) {
            ++modals;
            act(dynamic_cast<D&>(d));
        };
    }
    QString mp3(const char* name, const char* title, const char* artist, const char* genre, const Cover& cover = {})
    {
        return test::tagged_mp3(dir, u(name), {{"title", u(title)}, {"artist", u(artist)}, {"genre", u(genre)}}, cover);
    }

    QString dir;
    int modals = 0;
};

TEST_F(CleanupToolsTest, DuplicatesWindowListsTheGroups)
{
    const QStringList files{mp3("01 Café del Mar.mp3", "Café del Mar", "Energy 52", ""),
                            mp3("02 Хочешь.mp3", "Хочешь?", "Земфира", ""),
                            mp3("03 Искала.mp3", "Искала", "Земфира", ""),
                            mp3("04 cafe-del-mar (Remix).mp3", "cafe-del-mar", "ENERGY 52!", ""),
                            mp3("05 Хочешь (1).mp3", "хочешь", "ЗЕМФИРА", ""),
                            // Untagged, keyed by their names, in two folders.
                            test::tagged_mp3(test::make_temp_dir(u("USB Ж")), u("Track 🎧.mp3"), {}),
                            test::tagged_mp3(dir, u("Track 🎧.mp3"), {})};
    load(files);
    // A file gone since loading is still keyed by its name; its size is not
    // known any more.
    ASSERT_TRUE(QFile::remove(files[5]));
    const auto line = [&](int i) {
        const QFileInfo info(files[i]);
        return QStringLiteral("    %1  %2  %3\n")
            .arg(info.fileName(),
                 info.exists() ? QStringLiteral("(%1 KB)").arg(info.size() / 1024) : QString::fromUtf8("(—)"),
                 QDir::toNativeSeparators(info.path()));
    };
    on_dialog<app::DupesDialog>([&](app::DupesDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Duplicates Found"));
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.size(), QSize(800, 520));
        const QRect m = w.app->geometry();
        EXPECT_EQ(d.pos(), QPoint(m.x() + (m.width() - 800) / 2, m.y() + (m.height() - 520) / 2));
        EXPECT_EQ(d.summary->text(), QStringLiteral("3 duplicate group(s), 6 files"));
        EXPECT_TRUE(d.listing->isReadOnly());
        EXPECT_EQ(d.listing->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_EQ(d.listing->toPlainText(), u("  Energy 52 — Café del Mar\n") + line(0) + line(3) +
                                                u("\n  Земфира — Хочешь?\n") + line(1) + line(4) +
                                                u("\n   — Track 🎧\n") + line(5) + line(6) + u("\n"));
        EXPECT_EQ(d.close_btn->text(), QStringLiteral("Close"));
        d.close_btn->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    state()._id3_find_dupes();
    EXPECT_EQ(modals, 1);
    EXPECT_TRUE(w.dialogs->shown.isEmpty());
}

TEST_F(CleanupToolsTest, InfoBoxesWhenThereIsNothingToShow)
{
    struct Case {
        const char* name;
        QStringList genres;
        const char* title;
        const char* text;
        bool dupes;
    };
    const Case cases[] = {
        {"no duplicates", {"", "Techno"}, "Duplicates", "No duplicates found.", true},
        {"no genres", {"", "  "}, "Normalise Genre", "No genre tags present.", false},
        {"all consistent", {"Techno", " Techno"}, "Normalise Genre", "All genre tags are already consistent.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sub = test::make_temp_dir(u("Ёлка"));
        load({test::tagged_mp3(sub, u("Ночь.mp3"), {{"title", u("Ночь")}, {"genre", c.genres[0]}}),
              test::tagged_mp3(sub, u("Day 🌞.mp3"), {{"title", u("Day")}, {"genre", c.genres[1]}})});
        w.dialogs->shown.clear();
        on_dialog<QDialog>([](QDialog&) {});
        if (c.dupes)
            state()._id3_find_dupes();
        else
            state()._id3_genre_normalize();
        ASSERT_EQ(w.dialogs->shown.size(), 1);
        EXPECT_EQ(w.dialogs->shown[0].kind, QStringLiteral("info"));
        EXPECT_EQ(w.dialogs->shown[0].title, u(c.title));
        EXPECT_EQ(w.dialogs->shown[0].text, u(c.text));
    }
    EXPECT_EQ(modals, 0);
}

TEST_F(CleanupToolsTest, GenreDialogAppliedRewritesPlannedFilesOnly)
{
    const QStringList files{mp3("1 Café.mp3", "Café", "Niño", "  house ", test::png_image()),
                            mp3("2 Zemfira.mp3", "Хочешь?", "Земфира", "HOUSE"),
                            mp3("3 \"Edit\".mp3", "Edit", "DJ", "House"),
                            mp3("4 drum.mp3", "Drum", "DJ", "drum'n'bass"),
                            mp3("5 house.mp3", "Mix", "DJ", "house"),
                            test::flac_with_genre(dir, u("6 Ёлка.flac"), QStringLiteral("house")),
                            mp3("7 dnb.mp3", "Roller", "DJ", "Drum'n'Bass")};
    load(files);
    // The form shows a file the rewrite changes.
    QCoreApplication::processEvents();
    w.app->file_panel()->_id3_listbox->setCurrentRow(int(state()._id3_list.shown().indexOf(files[3])));
    ASSERT_EQ(state()._id3_list.current(), files[3]);
    w.app->output().append_now(QStringLiteral("earlier line\n"));
    const QByteArray untouched = test::read_file(files[1]);
    on_dialog<app::GenreNormDialog>([&](app::GenreNormDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Normalise Genre"));
        EXPECT_EQ(d.size(), QSize(700, 500));
        EXPECT_EQ(d.header->text(), QStringLiteral("4 genre(s) to normalise"));
        QStringList rows;
        for (int i = 0; i < d.currents.size(); ++i)
            rows << d.currents[i]->text() + QLatin1Char('|') + d.entries[i]->text();
        // The first spelling of equal counts is the proposal; a letter after
        // an apostrophe stays as typed.
        EXPECT_EQ(rows, (QStringList{u("Drum'n'Bass  (1×)|Drum'n'bass"), u("HOUSE  (1×)|House"),
                                      u("drum'n'bass  (1×)|Drum'n'bass"), u("house  (3×)|House")}));
        EXPECT_EQ(d.apply_btn->text(), QStringLiteral("  Apply  "));
        // The user clears one proposal and writes one of their own.
        d.entries[1]->clear();
        d.entries[2]->setText(QStringLiteral(" Drum & Bass "));
        d.apply_btn->click();
    });
    state()._id3_genre_normalize();
    EXPECT_EQ(modals, 1);
    EXPECT_FALSE(state()._write_guard.busy());
    // The two house MP3s and the two drum files; the FLAC is read but cannot
    // be written, and the log says so.
    EXPECT_EQ(log(), u("earlier line\n  ✗ 6 Ёлка.flac: format not supported\n"
                       "Genre normalised: 4 file(s) changed, 1 error(s)\n"));
    const char* expected[] = {"House", "HOUSE", "House", "Drum & Bass", "House", "house", "Drum'n'bass"};
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read_tags(files[i]).value("genre"), u(expected[i]));
    }
    EXPECT_EQ(w.app->id3_page()->_id3_vars.value(QStringLiteral("genre"))->text(), u("Drum & Bass"));
    EXPECT_EQ(read_tags(files[0]).value("artist"), u("Niño"));
    EXPECT_EQ(read_cover(files[0]), test::png_image());
    EXPECT_EQ(test::read_file(files[1]), untouched);
}

TEST_F(CleanupToolsTest, CancelOrAnEmptyPlanChangesNothing)
{
    const QStringList files{mp3("1 Café.mp3", "Café", "Niño", "house"), mp3("2 Zemfira.mp3", "Хочешь?", "Земфира", "HOUSE")};
    load(files);
    const QByteArray before0 = test::read_file(files[0]), before1 = test::read_file(files[1]);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        on_dialog<app::GenreNormDialog>([&](app::GenreNormDialog& d) {
            if (cancel) {
                d.cancel_btn->click();
                return;
            }
            for (QLineEdit* entry : d.entries)
                entry->setText(QStringLiteral("  "));
            d.apply_btn->click();
        });
        state()._id3_genre_normalize();
        EXPECT_EQ(test::read_file(files[0]), before0);
        EXPECT_EQ(test::read_file(files[1]), before1);
        EXPECT_TRUE(log().isEmpty());
        EXPECT_FALSE(state()._write_guard.busy());
    }
    EXPECT_EQ(modals, 2);
}

TEST_F(CleanupToolsTest, GenreNormalisationWaitsForAnotherWriter)
{
    load({mp3("1 Café.mp3", "Café", "Niño", "house")});
    QPushButton* button = state()._id3_genre_norm_btn;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    ASSERT_TRUE(state()._write_guard.begin(QStringLiteral("batch_set")));
    EXPECT_FALSE(button->isEnabled());
    on_dialog<QDialog>([](QDialog&) {});
    state()._id3_genre_normalize();
    EXPECT_EQ(modals, 0);
    state()._write_guard.end();
    EXPECT_TRUE(button->isEnabled());
    // The duplicate search only reads and is no writer.
    EXPECT_TRUE(state()._id3_dupes_btn->isEnabled());
}

} // namespace
} // namespace selvane

namespace selvane {
namespace {

TEST_F(CleanupToolsTest, GenreLogNamesWhatTheWriterLeftOut)
{
    const QString v24 = QDir(dir).filePath(u("1 Ночь.mp3"));
    test::put_v24_tag_with_packed_lyrics(v24, {{"genre", "house"}});
    const QStringList files{v24, mp3("2 Day.mp3", "Day", "DJ", "House")};
    load(files);
    on_dialog<app::GenreNormDialog>([](app::GenreNormDialog& d) { d.apply_btn->click(); });
    state()._id3_genre_normalize();
    EXPECT_EQ(modals, 1);
    EXPECT_EQ(log(), u("  ✓ 1 Ночь.mp3") + test::PACKED_LYRICS_NOTE_EN + u("\nGenre normalised: 1 file(s) changed\n"));
    EXPECT_EQ(read_tags(v24).value("genre"), QStringLiteral("House"));
}

} // namespace
} // namespace selvane

// The File Info page in the real window: the cells of real files, the status
// line, heading clicks and the sort state across refreshes.

#include "gui_support.h"

#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/audio_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tabs/info_page.h"
#include "tags/tag_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QMouseEvent>

#include <sndfile.h>

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace selvane {
namespace {

const QString DASH = QString::fromUtf8("—");

class InfoPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = test::make_window_on_page(4);
        page = w.app->info_page();
        ASSERT_NE(page, nullptr);

        const QString dir = test::make_temp_dir(QStringLiteral("info-page"));
        wav44 = dir + QString::fromUtf8("/Café – Ёлка 🎧.wav");
        test::write_sound(wav44, test::silence(2.5, 44100, 2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        wav48 = dir + QString::fromUtf8("/Ночь: “Dub” (Intro).wav");
        test::write_sound(wav48, test::silence(65.5, 48000, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        edit = test::tagged_mp3(dir, QString::fromUtf8("Niño’s \"Edit\".mp3"), {{"bpm", "128"}, {"key", "Am"}});
        zoe = test::tagged_mp3(dir, QString::fromUtf8("Zoë 💿.mp3"), {{"bpm", "95"}, {"key", "8A"}});
        remix = test::tagged_mp3(dir, QString::fromUtf8("Ёлка: Remix.mp3"), {{"key", "Dm"}});
        files = {wav44, wav48, edit, zoe, remix};
    }
    void TearDown() override
    {
        w.app.reset();
        set_current_lang(QStringLiteral("de"));
    }

    void load(const QStringList& list)
    {
        w.app->state()._id3_list.replace(list);
        w.app->state()._info_refresh();
    }
    QStringList shown_column(int column) const
    {
        QStringList cells;
        for (int i = 0; i < page->tree->topLevelItemCount(); ++i)
            cells << page->tree->topLevelItem(i)->text(column);
        return cells;
    }
    QStringList shown_row(int row) const
    {
        QStringList cells;
        for (int c = 0; c < INFO_COLUMNS; ++c)
            cells << page->tree->topLevelItem(row)->text(c);
        return cells;
    }
    // The headings in full, as their tooltips hold them (a column narrower
    // than its heading shows it elided).
    QStringList shown_headings() const
    {
        QStringList titles;
        for (int c = 0; c < INFO_COLUMNS; ++c)
            titles << page->tree->headerItem()->toolTip(c);
        return titles;
    }
    // The titles with `arrow` after the sorted column's.
    static QStringList marked(int column, const char* arrow)
    {
        QStringList titles = info_column_titles();
        titles[column] += QString::fromUtf8(arrow);
        return titles;
    }
    // A left click in the middle of a column heading, as the user makes it.
    void click_heading(int column)
    {
        QHeaderView* header = page->tree->header();
        const QPointF at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2.0,
                         header->height() / 2.0);
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(header->viewport(), &e);
        }
    }

    test::GuiWindow w;
    app::InfoPage* page = nullptr;
    QString wav44, wav48, edit, zoe, remix;
    QStringList files;
};

TEST_F(InfoPageTest, ShowsTheCellsOfEveryListedFileAndTheStatus)
{
    ASSERT_TRUE(w.app->state()._info_refresh);
    EXPECT_EQ(page->status_lbl->text(), _("info_status_hint"));
    EXPECT_EQ(shown_headings(), info_column_titles());
    EXPECT_EQ(page->tree->topLevelItemCount(), 0);
    // The designed widths, whatever the headings' lengths.
    const QList<int> widths{280, 70, 100, 90, 80, 80, 90, 60, 70, 70};
    for (int c = 0; c < INFO_COLUMNS; ++c)
        EXPECT_EQ(page->tree->columnWidth(c), widths[c]) << c;
    EXPECT_EQ(page->tree->header()->minimumSectionSize(), 50);

    load(files);
    EXPECT_EQ(page->status_lbl->text(), _("info_status_loaded", {{"n", 5}}));
    ASSERT_EQ(page->tree->topLevelItemCount(), 5);
    // In list order, every cell as the table has it.
    for (int r = 0; r < 5; ++r) {
        const InfoCells& cells = page->table().rows()[std::size_t(r)].cells;
        EXPECT_EQ(shown_row(r), QStringList(cells.begin(), cells.end())) << r;
    }
    EXPECT_EQ(shown_row(0), (QStringList{QString::fromUtf8("Café – Ёлка 🎧.wav"), "WAV", "44.1 kHz", "16 bit", "2", "0:02",
                                         "430 KB", DASH, DASH, "1411 kbps"}));
    EXPECT_EQ(shown_row(1).mid(0, 7), (QStringList{QString::fromUtf8("Ночь: “Dub” (Intro).wav"), "WAV", "48 kHz",
                                                   "24 bit", "1", "1:05", "9.0 MB"}));
    EXPECT_EQ(shown_column(InfoBpm), (QStringList{DASH, DASH, "128", "95", DASH}));
    EXPECT_EQ(shown_column(InfoKey), (QStringList{DASH, DASH, "Am", "8A", "Dm"}));
    EXPECT_EQ(shown_row(2)[InfoKbps], "128 kbps");
    EXPECT_EQ(page->tree->visualItemRect(page->tree->topLevelItem(0)).height(), 28);

    // Emptying the list empties the table and says how to load files.
    load({});
    EXPECT_EQ(page->tree->topLevelItemCount(), 0);
    EXPECT_EQ(page->status_lbl->text(), _("info_status_no_files"));
}

TEST_F(InfoPageTest, HeadingClicksSortAndARefreshKeepsTheSort)
{
    load(files);
    page->tree->setCurrentItem(page->tree->topLevelItem(3)); // Zoë

    click_heading(InfoBpm);
    EXPECT_EQ(shown_column(InfoBpm), (QStringList{"95", "128", DASH, DASH, DASH}));
    EXPECT_EQ(shown_headings(), marked(InfoBpm, " ▲"));
    // Files without a tempo keep their list order among themselves.
    EXPECT_EQ(shown_column(InfoFilename).mid(2),
              (QStringList{QString::fromUtf8("Café – Ёлка 🎧.wav"), QString::fromUtf8("Ночь: “Dub” (Intro).wav"),
                           QString::fromUtf8("Ёлка: Remix.mp3")}));
    // The selected file stays selected where the sort puts it.
    ASSERT_NE(page->tree->currentItem(), nullptr);
    EXPECT_EQ(page->tree->currentItem()->text(InfoFilename), QString::fromUtf8("Zoë 💿.mp3"));
    EXPECT_TRUE(page->tree->currentItem()->isSelected());

    click_heading(InfoBpm);
    EXPECT_EQ(shown_column(InfoBpm), (QStringList{DASH, DASH, DASH, "128", "95"}));
    EXPECT_EQ(shown_headings(), marked(InfoBpm, " ▼"));

    // Another column starts ascending, whatever the direction before.
    click_heading(InfoFilename);
    EXPECT_EQ(shown_headings(), marked(InfoFilename, " ▲"));
    EXPECT_EQ(shown_column(InfoFilename),
              (QStringList{QString::fromUtf8("Café – Ёлка 🎧.wav"), QString::fromUtf8("Niño’s \"Edit\".mp3"),
                           QString::fromUtf8("Zoë 💿.mp3"), QString::fromUtf8("Ночь: “Dub” (Intro).wav"),
                           QString::fromUtf8("Ёлка: Remix.mp3")}));

    // A tempo saved on disk shows after a refresh, in the kept column and
    // direction.
    click_heading(InfoBpm);
    click_heading(InfoBpm);
    TagRecord record = read_tags(zoe);
    record.insert(QStringLiteral("bpm"), QStringLiteral("140"));
    ASSERT_EQ(save_tags(zoe, record, read_cover(zoe)).text, SAVED_TEXT);
    w.app->state()._id3_tags.forget(zoe); // as the editor does after its own save
    w.app->state()._info_refresh();
    EXPECT_EQ(shown_column(InfoBpm), (QStringList{DASH, DASH, DASH, "140", "128"}));
    EXPECT_EQ(shown_headings(), marked(InfoBpm, " ▼"));
    EXPECT_EQ(page->status_lbl->text(), _("info_status_loaded", {{"n", 5}}));

    // The columns keep their widths with the arrow too; a heading longer
    // than its column is elided, its whole text in the tooltip.
    const QList<int> widths{280, 70, 100, 90, 80, 80, 90, 60, 70, 70};
    for (int c = 0; c < INFO_COLUMNS; ++c) {
        click_heading(c);
        click_heading(c);
        const QString full = info_column_titles()[c] + QString::fromUtf8(" ▼");
        const QString shown = page->tree->headerItem()->text(c);
        EXPECT_EQ(page->tree->headerItem()->toolTip(c), full);
        EXPECT_EQ(page->tree->columnWidth(c), widths[c]) << c;
        const QFontMetrics fm(page->tree->header()->font());
        EXPECT_LE(fm.horizontalAdvance(shown), widths[c] - app::InfoPage::kHeadingPadding) << c;
        if (shown != full) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(full.startsWith(shown.chopped(1))) << shown.toStdString();
        }
    }
    EXPECT_EQ(page->tree->header()->textElideMode(), Qt::ElideRight);
}

} // namespace
} // namespace selvane

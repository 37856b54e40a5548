// Tags from the file name into the form, and batch renaming through the
// preview with its undo, on real files in the real window.
#include "gui_support.h"

#include "app/output_panel.h"
#include "editor/file_panel.h"
#include "editor/id3_page.h"
#include "editor/logic/rename_plan.h"
#include "editor/rename_tool.h"
#include "i18n/catalogue.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace selvane {
namespace {

struct RenameFixture {
    test::GuiWindow w = test::make_window();
    app::AppState& s = w.app->state();
    app::Id3Page& form = *w.app->id3_page();
    QString dir = test::make_temp_dir(QStringLiteral("Sets Ж"));
    // The Batch & Export page's two buttons, as that page stores them.
    QPushButton rename_btn;
    QPushButton undo_btn;
    // What each preview showed, and the answer to give.
    QList<QStringList> previews;
    bool confirm = true;

    RenameFixture()
    {
        s._id3_rename_btn = &rename_btn;
        s._id3_rename_undo_btn = &undo_btn;
        w.dialogs->on_modal = [this](QDialog& d) {
            auto& preview = dynamic_cast<app::RenamePreviewDialog&>(d);
            // Every row shows whole, the last one above the horizontal
            // scroll bar when long names bring it.
            preview.show();
            QCoreApplication::processEvents();
            QListWidget* list = preview.list();
            const int last = std::min(list->count(), 14) - 1;
            EXPECT_LE(list->visualRect(list->model()->index(last, 0)).bottom(), list->viewport()->height() - 1);
            QStringList lines{preview.windowTitle(), preview.confirm_button()->text()};
            for (int i = 0; i < preview.list()->count(); ++i)
                lines << preview.list()->item(i)->text();
            previews << lines;
            (confirm ? preview.confirm_button() : preview.cancel_button())->click();
        };
    }

    QString path(const QString& name) const { return QDir(dir).filePath(name); }
    QString mp3(const QString& name, const TagRecord& record) const { return test::tagged_mp3(dir, name, record); }
    void load(const QStringList& files)
    {
        w.dialogs->files_answers << files;
        w.app->file_panel()->_id3_pick_files_action();
        test::settle_load(w.app->state());
        // As the page does when files are loaded.
        rename_btn.setEnabled(!files.isEmpty());
    }
    void choose(const QString& file)
    {
        ASSERT_TRUE(s._id3_list.choose_row(int(s._id3_list.shown().indexOf(file)))) << file.toStdString();
        s._id3_on_select();
    }
    QString field(const char* key) const { return form._id3_vars.value(QString::fromLatin1(key))->text(); }
    QString log() const { return w.app->output().log_text(); }
};

TagRecord artist_title(const QString& artist, const QString& title)
{
    return {{"artist", artist}, {"title", title}, {"album", "Ночной экспресс"}};
}

TEST(RenameTool, FromFileNameFillsTheFormOnlyAndCanBeUndone)
{
    RenameFixture f;
    const QString split = f.mp3("07 - Земфира – Хочешь_(Live).mp3", artist_title("Old", "Old Title"));
    const QString whole = f.mp3("DJ \"Koze\": Pick Up.mp3", artist_title("Koze", "x"));
    f.load({split, whole});
    EXPECT_FALSE(f.form.from_fn_btn->isEnabled());

    f.choose(split);
    ASSERT_TRUE(f.form.from_fn_btn->isEnabled());
    f.form.from_fn_btn->click();
    EXPECT_EQ(f.field("artist"), QStringLiteral("Земфира"));
    EXPECT_EQ(f.field("title"), QStringLiteral("Хочешь (Live)"));
    EXPECT_EQ(f.field("album"), QStringLiteral("Ночной экспресс"));
    EXPECT_EQ(f.form.status_lbl->text(), _(QStringLiteral("id3_from_filename_done")));
    EXPECT_EQ(read_tags(split).value(QStringLiteral("artist")), QStringLiteral("Old"));
    ASSERT_TRUE(f.form.undo_btn->isEnabled());
    f.form.undo_btn->click();
    EXPECT_EQ(f.field("artist"), QStringLiteral("Old"));
    EXPECT_EQ(f.field("title"), QStringLiteral("Old Title"));

    // No separator: the title only, the artist stays.
    f.choose(whole);
    f.form.from_fn_btn->click();
    EXPECT_EQ(f.field("artist"), QStringLiteral("Koze"));
    EXPECT_EQ(f.field("title"), QStringLiteral("DJ \"Koze\": Pick Up"));
}

TEST(RenameTool, RenamesAfterThePreviewAndUndoes)
{
    RenameFixture f;
    const QString a = f.mp3("a.mp3", artist_title("AC/DC", "Back in Black"));
    const QString b = f.mp3("b Café.mp3", artist_title("Café del Mar", "Ночь: \"Live\" 🎧"));
    const QString c = f.mp3("c.mp3", {});
    const QString d = f.mp3("d.mp3", artist_title("AC/DC", "Back in Black"));
    const QString a2 = f.path("AC, DC - Back in Black.mp3");
    const QString b2 = f.path("Café del Mar - Ночь Live 🎧.mp3");
    f.load({a, b, c, d});
    f.choose(b);
    EXPECT_FALSE(f.undo_btn.isEnabled());

    // Cancel changes nothing.
    f.confirm = false;
    f.s._id3_batch_rename();
    ASSERT_EQ(f.previews.size(), 1);
    EXPECT_EQ(f.previews[0],
              (QStringList{_(QStringLiteral("rename_preview_title")),
                           _(QStringLiteral("rename_confirm_btn"), {{QStringLiteral("n"), 3}}),
                           QStringLiteral("  a.mp3  →  AC, DC - Back in Black.mp3"),
                           QStringLiteral("  b Café.mp3  →  Café del Mar - Ночь Live 🎧.mp3"),
                           QStringLiteral("  d.mp3  →  AC, DC - Back in Black.mp3")}));
    EXPECT_EQ(f.s._id3_list.files(), (QStringList{a, b, c, d}));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(f.log().isEmpty());

    // OK: the second file onto one name is skipped; places and the current
    // file follow.
    f.confirm = true;
    f.s._id3_batch_rename();
    ASSERT_EQ(f.previews.size(), 2);
    EXPECT_EQ(f.s._id3_list.files(), (QStringList{a2, b2, c, d}));
    EXPECT_EQ(f.s._id3_list.current(), std::optional<QString>(b2));
    EXPECT_EQ(f.field("title"), QStringLiteral("Ночь: \"Live\" 🎧"));
    EXPECT_EQ(read_tags(a2).value(QStringLiteral("artist")), QStringLiteral("AC/DC"));
    EXPECT_TRUE(QFileInfo::exists(d));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(f.log().trimmed(),
              _(QStringLiteral("log_skip_exists"), {{QStringLiteral("name"), QStringLiteral("d.mp3")}}).trimmed());
    EXPECT_EQ(f.w.app->file_panel()->_id3_listbox->currentRow(), f.s._id3_list.shown().indexOf(b2));
    EXPECT_EQ(f.form.status_lbl->text(), rename_status(2, 1, 1));
    EXPECT_TRUE(f.undo_btn.isEnabled());
    EXPECT_TRUE(f.rename_btn.isEnabled());

    // Undo renames back; with the history empty the button goes off.
    f.s._id3_batch_rename_undo();
    EXPECT_EQ(f.s._id3_list.files(), (QStringList{a, b, c, d}));
    EXPECT_EQ(f.s._id3_list.current(), std::optional<QString>(b));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(a2));
    EXPECT_EQ(f.form.status_lbl->text(), rename_undo_status(2, 0, 0));
    EXPECT_FALSE(f.undo_btn.isEnabled());
    f.s._id3_batch_rename_undo();
    EXPECT_EQ(f.form.status_lbl->text(), rename_undo_status(2, 0, 0));
}

TEST(RenameTool, LongNamesKeepTheLastPreviewRowAboveTheScrollBar)
{
    RenameFixture f;
    const QString longer = QString::fromUtf8("Extended Club Mix – Ночной экспресс ") + QString(120, QLatin1Char('x'));
    f.load({f.mp3("a.mp3", artist_title("Kai", longer)), f.mp3("b.mp3", artist_title("Zoë", "Intro"))});
    f.confirm = false;
    f.s._id3_batch_rename();
    ASSERT_EQ(f.previews.size(), 1);
}

TEST(RenameTool, NothingToDoAndALoadEmptiesTheHistory)
{
    RenameFixture f;
    const QString done = f.mp3("Kai - Night Drive.mp3", artist_title("Kai", "Night Drive"));
    const QString other = f.mp3("x.mp3", artist_title("Kai", "Morning"));
    f.load({done});
    f.s._id3_batch_rename();
    EXPECT_TRUE(f.previews.isEmpty());
    EXPECT_EQ(f.form.status_lbl->text(), _(QStringLiteral("rename_nothing_to_do")));

    // An empty pattern does nothing at all.
    f.load({other});
    f.s._id3_rename_schema_var = QStringLiteral("  ");
    f.s._id3_batch_rename();
    EXPECT_TRUE(f.previews.isEmpty());
    EXPECT_TRUE(f.form.status_lbl->text().isEmpty());

    f.s._id3_rename_schema_var = QStringLiteral("{artist} - {title}");
    f.s._id3_batch_rename();
    ASSERT_TRUE(f.undo_btn.isEnabled());
    f.load({done, f.path("Kai - Morning.mp3")});
    EXPECT_FALSE(f.undo_btn.isEnabled());
    f.s._id3_batch_rename_undo();
    EXPECT_TRUE(QFileInfo::exists(f.path("Kai - Morning.mp3")));
}

TEST(RenameTool, WaitsForAnotherWriter)
{
    RenameFixture f;
    const QString a = f.mp3("a.mp3", artist_title("Kai", "Night Drive"));
    f.load({a});
    ASSERT_TRUE(f.rename_btn.isEnabled());
    ASSERT_TRUE(f.s._write_guard.begin(QStringLiteral("batch set")));
    EXPECT_FALSE(f.rename_btn.isEnabled());
    f.s._id3_batch_rename();
    EXPECT_TRUE(f.previews.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(a));
    f.s._write_guard.end();
    EXPECT_TRUE(f.rename_btn.isEnabled());
    EXPECT_FALSE(f.undo_btn.isEnabled());

    f.s._id3_batch_rename();
    ASSERT_TRUE(f.undo_btn.isEnabled());
    ASSERT_TRUE(f.s._write_guard.begin(QStringLiteral("batch set")));
    EXPECT_FALSE(f.undo_btn.isEnabled());
    f.s._id3_batch_rename_undo();
    EXPECT_FALSE(QFileInfo::exists(a));
    f.s._write_guard.end();
    EXPECT_TRUE(f.undo_btn.isEnabled());
}

} // namespace
} // namespace selvane

// The form, File Info and the list against files that another program
// changes while the window shows them.
#include "form_fixture.h"

#include "app/app.h"
#include "i18n/catalogue.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tabs/info_page.h"
#include "tags/tag_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace selvane {
namespace {

QString field(app::Id3Page& page, const char* key)
{
    return page._id3_vars.value(QString::fromLatin1(key))->text();
}

// Another program (here a second process of this one) sets one field.
void other_program_sets(const QString& path, const QString& assignment)
{
    const auto run = test::run_cli({QStringLiteral("tags"), QStringLiteral("set"), path, assignment});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
}

TEST(TagFormDisk, AFileChangedBehindTheFormIsNeverSetBackWithoutBeingAsked)
{
    FormFixture f;
    const QString file = f.path(QStringLiteral("Ёлка – «Edit»: 🎧.mp3"));
    test::write_file(file, test::mp3_audio());
    ASSERT_TRUE(save_tags(file, {{QStringLiteral("title"), QStringLiteral("Erster Titel")},
                                 {QStringLiteral("genre"), QStringLiteral("House")}},
                          std::nullopt)
                    .saved());
    f.load({file});
    f.choose(0);
    ASSERT_EQ(field(f.page, "title"), QStringLiteral("Erster Titel"));

    // Reload: nothing written, the other program's title and the user's genre.
    other_program_sets(file, QStringLiteral("title=Anderer Titel"));
    f.page._id3_vars.value(QStringLiteral("genre"))->setText(QStringLiteral("Techno"));
    f.w.dialogs->choice_answers.enqueue(0);
    f.page.save_btn->click();
    ASSERT_EQ(f.w.dialogs->shown.size(), 1);
    EXPECT_EQ(f.w.dialogs->shown[0].kind, QStringLiteral("choice"));
    EXPECT_TRUE(f.w.dialogs->shown[0].text.contains(QStringLiteral("Erster Titel → Anderer Titel")))
        << f.w.dialogs->shown[0].text.toStdString();
    EXPECT_TRUE(f.dialogs_rows.isEmpty());
    EXPECT_EQ(read_tags(file).value(QStringLiteral("genre")), QStringLiteral("House"));
    EXPECT_EQ(field(f.page, "title"), QStringLiteral("Anderer Titel"));
    EXPECT_EQ(field(f.page, "genre"), QStringLiteral("Techno"));
    EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_reloaded_with_edits")));

    // The next save proposes the user's edit alone.
    f.page.save_btn->click();
    ASSERT_EQ(f.dialogs_rows.size(), 1);
    EXPECT_EQ(f.dialogs_rows[0], QStringList{_(QStringLiteral("fld_genre")) + QStringLiteral("|House|Techno")});
    EXPECT_EQ(read_tags(file).value(QStringLiteral("title")), QStringLiteral("Anderer Titel"));
    EXPECT_EQ(read_tags(file).value(QStringLiteral("genre")), QStringLiteral("Techno"));

    // Cancel writes nothing and asks nothing more; Overwrite goes on to the
    // table, which then shows the other program's change being undone.
    other_program_sets(file, QStringLiteral("title=Dritter Titel"));
    f.page._id3_vars.value(QStringLiteral("album"))->setText(QStringLiteral("Live"));
    const QByteArray theirs = test::read_file(file);
    f.w.dialogs->choice_answers.enqueue(-1);
    f.page.save_btn->click();
    EXPECT_EQ(f.dialogs_rows.size(), 1);
    EXPECT_TRUE(test::read_file(file) == theirs);
    f.w.dialogs->choice_answers.enqueue(1);
    f.page.save_btn->click();
    ASSERT_EQ(f.dialogs_rows.size(), 2);
    EXPECT_TRUE(f.dialogs_rows[1].contains(_(QStringLiteral("fld_title")) + QStringLiteral("|Dritter Titel|Anderer Titel")))
        << f.dialogs_rows[1].join(' ').toStdString();
    EXPECT_EQ(read_tags(file).value(QStringLiteral("album")), QStringLiteral("Live"));
}

TEST(TagFormDisk, PagesShownAgainTakeTheFilesAsTheyAreNow)
{
    FormFixture f;
    const QString file = f.path(QStringLiteral("Café – 128.mp3"));
    test::write_file(file, test::mp3_audio());
    ASSERT_TRUE(save_tags(file, {{QStringLiteral("title"), QStringLiteral("Alt")}, {QStringLiteral("bpm"), QStringLiteral("124")}},
                          std::nullopt)
                    .saved());
    f.load({file});
    f.choose(0);
    f.w.app->_select_tab(4);
    QCoreApplication::processEvents();
    const auto bpm_shown = [&] {
        QTreeWidget* tree = f.w.app->info_page()->tree;
        EXPECT_NE(tree, nullptr);
        QStringList cells;
        for (int c = 0; tree && tree->topLevelItemCount() == 1 && c < tree->columnCount(); ++c)
            cells << tree->topLevelItem(0)->text(c);
        return cells;
    };
    ASSERT_TRUE(bpm_shown().contains(QStringLiteral("124"))) << bpm_shown().join('|').toStdString();

    // Changed while File Info was out of sight: shown again, it shows the new
    // tempo; the unedited form takes the new title.
    f.w.app->_select_tab(2);
    QCoreApplication::processEvents();
    other_program_sets(file, QStringLiteral("bpm=128"));
    other_program_sets(file, QStringLiteral("title=Neu"));
    f.w.app->_select_tab(4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bpm_shown().contains(QStringLiteral("128"))) << bpm_shown().join('|').toStdString();
    f.w.app->_select_tab(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(field(f.page, "title"), QStringLiteral("Neu"));
    EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_reloaded_from_disk")));

    // An edited form stays as the user left it.
    f.page._id3_vars.value(QStringLiteral("genre"))->setText(QStringLiteral("Techno"));
    other_program_sets(file, QStringLiteral("title=Noch neuer"));
    f.w.app->pick_up_disk_changes();
    EXPECT_EQ(field(f.page, "title"), QStringLiteral("Neu"));
    EXPECT_EQ(field(f.page, "genre"), QStringLiteral("Techno"));
}

} // namespace
} // namespace selvane

// Setting one field in every loaded file and sorting the loaded files into
// folders, through the window: the question, the preview, the worker, the
// list and the form afterwards, and the write guard.
#include "gui_support.h"

#include "app/output_panel.h"
#include "editor/cover_view.h"
#include "editor/diff_dialog.h"
#include "editor/field_tools.h"
#include "editor/file_panel.h"
#include "editor/id3_page.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/mount_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace selvane {
namespace {

const QString CAFE = QString::fromUtf8("Café del Mar – Niño’s \"Edit\": 01.mp3");
const QString ZEMFIRA = QString::fromUtf8("Земфира — Хочешь? 🎤.mp3");

QByteArray jpeg_picture()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

class FieldToolsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        dir = test::make_temp_dir(QStringLiteral("Sammlung Ä"));
        // Stand-ins for the Batch & Export page's buttons.
        for (QPointer<QPushButton>* slot :
             {&state()._id3_batch_set_btn, &state()._id3_auto_sort_btn, &state()._id3_rename_btn}) {
            *slot = new QPushButton(&buttons);
            (*slot)->setEnabled(true);
        }
    }

    QString field(const QString& key) { return form()._id3_vars.value(key)->text(); }

    // Answers the next modal dialogs of type D with `act`, counting them.
    template <typename D> void on_dialog(std::function<void(D&)> act)
    {
        w.dialogs->on_modal = [this, act](QDialog& d) {
            ++modals;
            act(dynamic_cast<D&>(d));
        };
    }

    QWidget buttons;
    QString dir;
    int modals = 0;
};

TEST_F(FieldToolsTest, SetForAllWritesOneFieldKeepsTheRestAndReloadsTheForm)
{
    const TagRecord base{{"title", "Night Drive"},
                         {"artist", "Kölsch"},
                         {"genre", "Techno"},
                         {"rg_gain", "-6.20 dB"},
                         {"rg_peak", "0.981"}};
    const QStringList files{test::tagged_mp3(dir, CAFE, base, test::png_image()),
                            test::tagged_mp3(dir, ZEMFIRA, base, jpeg_picture())};
    load(files);
    choose(files[0]);
    // The choice stores the German label; the question and the log name the
    // field in the window's language.
    struct Case {
        const char* label;
        const char* named;
        const char* entered;
        const char* key;
        const char* stored;
        const char* shown;
    };
    for (const Case& c : {Case{"Genre", "Genre", "  ", "genre", "", "(empty)"},
                          Case{"Künstler", "Artist", " Ласковый май ", "artist", "Ласковый май", "„Ласковый май\""}}) {
        SCOPED_TRACE(c.label);
        state()._id3_batch_set_field_var = QString::fromUtf8(c.label);
        state()._id3_batch_set_value_var = QString::fromUtf8(c.entered);
        // Unsaved edits in the form; the setting reloads the fields from the file.
        form()._id3_vars.value(QStringLiteral("title"))->setText(QStringLiteral("unsaved"));
        // A picked cover not yet saved stays in the form.
        form().cover->show_cover(jpeg_picture());
        const QByteArray untouched = test::read_file(files[0]);

        QString question;
        on_dialog<app::BatchSetDialog>([&](app::BatchSetDialog& d) {
            question = d.message()->text();
            d.cancel_button()->click();
        });
        state()._id3_batch_set();
        EXPECT_EQ(question, QStringLiteral("Set field \"%1\" for 2 file(s)\nto %2?")
                                .arg(QString::fromUtf8(c.named), QString::fromUtf8(c.shown)));
        EXPECT_EQ(test::read_file(files[0]), untouched);
        EXPECT_FALSE(state()._write_guard.busy());

        on_dialog<app::BatchSetDialog>([](app::BatchSetDialog& d) { d.confirm_button()->click(); });
        state()._id3_batch_set();
        // The worker's end comes through the event loop; until then its
        // buttons and every other writer are held back.
        EXPECT_TRUE(state()._write_guard.busy());
        EXPECT_FALSE(state()._id3_batch_set_btn->isEnabled());
        EXPECT_FALSE(state()._id3_auto_sort_btn->isEnabled());
        EXPECT_FALSE(state()._id3_rename_btn->isEnabled());
        EXPECT_FALSE(form().save_btn->isEnabled());
        ASSERT_TRUE(test::wait_until([&] { return !state()._write_guard.busy(); }));

        EXPECT_EQ(log(),
                  QString::fromUtf8("Batch Set Field — „%1“ = %2  (2 file(s))\n\n  ✓ %3\n  ✓ %4\n\nDone — 2 updated")
                      .arg(QString::fromUtf8(c.named), QString::fromUtf8(c.shown), CAFE, ZEMFIRA));
        for (const QString& f : files) {
            const TagRecord now = read_tags(f);
            EXPECT_EQ(now.value(QString::fromLatin1(c.key)), QString::fromUtf8(c.stored));
            EXPECT_EQ(now.contains(QString::fromLatin1(c.key)), *c.stored != '\0');
            EXPECT_EQ(now.value(QStringLiteral("title")), QStringLiteral("Night Drive"));
            EXPECT_EQ(now.value(QStringLiteral("rg_gain")), QStringLiteral("-6.20 dB"));
            EXPECT_EQ(now.value(QStringLiteral("rg_peak")), QStringLiteral("0.981"));
        }
        EXPECT_EQ(read_cover(files[0]), test::png_image());
        EXPECT_EQ(read_cover(files[1]), jpeg_picture());
        // The form shows the file again; its cover stays as it was.
        EXPECT_EQ(field(QString::fromLatin1(c.key)), QString::fromUtf8(c.stored));
        EXPECT_EQ(field(QStringLiteral("title")), QStringLiteral("Night Drive"));
        EXPECT_EQ(form().form_state().cover, jpeg_picture());
        EXPECT_TRUE(state()._id3_batch_set_btn->isEnabled());
        EXPECT_TRUE(state()._id3_rename_btn->isEnabled());
        EXPECT_TRUE(form().save_btn->isEnabled());
        EXPECT_EQ(w.app->output()._bar->value(), 2);
    }
    EXPECT_EQ(modals, 4);
}

TEST_F(FieldToolsTest, StatisticsFollowAWriterAndTheConfirmationKeepsItsPadding)
{
    const QStringList files{test::tagged_mp3(dir, CAFE, {{"title", "Sol"}, {"bpm", "124"}}),
                            test::tagged_mp3(dir, ZEMFIRA, {{"title", "Ночь"}})};
    load(files);
    QLabel* stats = w.app->file_panel()->stats_lbl;
    EXPECT_EQ(stats->text(),
              QString::fromUtf8("2 track(s)  —  1 without BPM  ·  2 without Key  ·  2 without Genre"));

    state()._id3_batch_set_field_var = QStringLiteral("Genre");
    state()._id3_batch_set_value_var = QStringLiteral("Deep House");
    on_dialog<app::BatchSetDialog>([](app::BatchSetDialog& d) {
        // The question keeps 24 px beside and 20 px above and below its text.
        d.show();
        QCoreApplication::processEvents();
        const QRect text = d.message()->geometry();
        EXPECT_GE(text.left(), 24);
        EXPECT_GE(text.top(), 20);
        EXPECT_GE(d.width() - 1 - text.right(), 24);
        EXPECT_GE(d.confirm_button()->geometry().top() - text.bottom() - 1, 20);
        // And the text lies inside its label, not over the padding.
        const QRect drawn = d.message()->contentsRect();
        EXPECT_GE(drawn.width(), d.message()->fontMetrics().horizontalAdvance(
                                     d.message()->text().split(QLatin1Char('\n')).first()));
        d.confirm_button()->click();
    });
    state()._id3_batch_set();
    ASSERT_TRUE(test::wait_until([&] { return !state()._write_guard.busy(); }));
    EXPECT_EQ(modals, 1);
    // No file lacks a genre any more, at once, without reloading the list.
    EXPECT_EQ(stats->text(), QString::fromUtf8("2 track(s)  —  1 without BPM  ·  2 without Key"));
}

TEST_F(FieldToolsTest, AutoSortMovesAfterThePreviewAndTheListAndCurrentFileFollow)
{
    const QString dst = test::make_temp_dir(QStringLiteral("USB Stick"));
    const QString other = test::make_temp_dir(QStringLiteral("Andere"));
    const QStringList files{
        test::tagged_mp3(dir, CAFE, {{"genre", "Techno"}, {"artist", "AC/DC"}}), test::tagged_mp3(dir, ZEMFIRA, {}),
        // Same name, same folder as the first: never replaces it.
        test::tagged_mp3(other, CAFE, {{"genre", "Techno"}, {"artist", "AC/DC"}, {"title", "Twin"}})};
    load(files);
    choose(files[0]);
    const QString first = dst + QStringLiteral("/Techno/AC_DC/") + CAFE;
    const QString second = dst + QStringLiteral("/Unknown/Unknown/") + ZEMFIRA;

    w.dialogs->folder_answers << dst;
    on_dialog<app::AutoSortPreview>([&](app::AutoSortPreview& d) {
        EXPECT_EQ(d.header()->text(), QStringLiteral("3 file(s) will be moved:"));
        // Eighteen lines show whole above the horizontal scroll bar.
        d.show();
        QCoreApplication::processEvents();
        EXPECT_GE(d.listing()->viewport()->height(), 18 * d.listing()->fontMetrics().lineSpacing());
        EXPECT_EQ(d.listing()->toPlainText(),
                  QStringLiteral("  %1\n    → %2\n  %3\n    → %4\n  %1\n    → %2\n").arg(CAFE, first, ZEMFIRA, second));
        EXPECT_EQ(d.execute_button()->text(), QStringLiteral("Move Now"));
        d.execute_button()->click();
    });
    state()._id3_auto_sort();
    EXPECT_EQ(modals, 1);
    EXPECT_EQ(w.dialogs->choosers.last().title, QStringLiteral("Choose Destination Folder for Auto-Sort"));
    // The file that could not move is named with the target that is taken.
    EXPECT_EQ(log(), QStringLiteral("  ✗ %1: %2: File exists\nAuto-Sort: 2 file(s) moved, 1 error(s)\n").arg(CAFE, first));
    EXPECT_EQ(read_tags(first).value(QStringLiteral("artist")), QStringLiteral("AC/DC"));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(read_tags(files[2]).value(QStringLiteral("title")), QStringLiteral("Twin"));
    EXPECT_TRUE(read_tags(first).value(QStringLiteral("title")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(files[0]));

    // The list holds the moved files at their new places and the one that
    // could not move where it is. The current file followed its file.
    EXPECT_EQ(state()._id3_list.files(), (QStringList{first, second, files[2]}));
    EXPECT_EQ(w.app->file_panel()->_id3_listbox->count(), 3);
    EXPECT_EQ(state()._id3_list.current(), first);
    EXPECT_TRUE(state()._id3_auto_sort_btn->isEnabled());
    EXPECT_FALSE(state()._write_guard.busy());

    // So the form saves to where the file is now.
    form()._id3_vars.value(QStringLiteral("title"))->setText(QStringLiteral("Sorted"));
    on_dialog<app::DiffDialog>([](app::DiffDialog& d) { d.save_button()->click(); });
    form().save_btn->click();
    EXPECT_EQ(read_tags(first).value(QStringLiteral("title")), QStringLiteral("Sorted"));
    EXPECT_FALSE(QFileInfo::exists(files[0]));
}

TEST_F(FieldToolsTest, AutoSortNamesAFailedFileKeepsItListedAndRemovesItsEmptyFolder)
{
    const QString dst = test::make_temp_dir(QStringLiteral("USB Stick"));
    // Its file cannot leave it: no entry of the folder may be removed. Tests
    // run as root, who ignores a folder's mode, so the folder is made
    // immutable (chattr +i), which binds root as well.
    const QString locked_dir = test::make_temp_dir(QStringLiteral("Schreibgeschützt"));
    const QStringList files{test::tagged_mp3(dir, CAFE, {{"genre", "Techno"}, {"artist", "AC/DC"}}),
                            test::tagged_mp3(locked_dir, ZEMFIRA, {{"genre", "Rock"}, {"artist", "Земфира"}})};
    test::LockedFolder locked(locked_dir);
    if (!locked.locked())
        GTEST_SKIP() << locked.skip_reason().toStdString();
    load(files);
    choose(files[1]);
    const QString first = dst + QStringLiteral("/Techno/AC_DC/") + CAFE;

    w.dialogs->folder_answers << dst;
    on_dialog<app::AutoSortPreview>([](app::AutoSortPreview& d) { d.execute_button()->click(); });
    state()._id3_auto_sort();
    EXPECT_EQ(modals, 1);

    // The failure line names the file and, as the reason, the source that
    // could not be removed; the footer counts the success and the error.
    const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << log().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  ✗ ") + ZEMFIRA + QStringLiteral(": ") + files[1] +
                                    QStringLiteral(": ")))
        << lines[0].toStdString();
    EXPECT_GT(lines[0].size(), (QStringLiteral("  ✗ ") + ZEMFIRA + QStringLiteral(": ") + files[1] + ": ").size());
    EXPECT_EQ(lines[1], QStringLiteral("Auto-Sort: 1 file(s) moved, 1 error(s)"));

    // The moved file is listed at its new place, the failed one where it is,
    // still current; the folders made for it are gone again.
    EXPECT_EQ(state()._id3_list.files(), (QStringList{first, files[1]}));
    EXPECT_EQ(w.app->file_panel()->_id3_listbox->count(), 2);
    EXPECT_EQ(state()._id3_list.current(), files[1]);
    EXPECT_EQ(read_tags(files[1]).value(QStringLiteral("artist")), QString::fromUtf8("Земфира"));
    EXPECT_EQ(read_tags(first).value(QStringLiteral("artist")), QStringLiteral("AC/DC"));
    EXPECT_EQ(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Techno")});
    EXPECT_FALSE(state()._write_guard.busy());
}

TEST_F(FieldToolsTest, AutoSortCopiesWithoutTouchingTheListAndCancelChangesNothing)
{
    const QString dst = test::make_temp_dir(QStringLiteral("Kopien"));
    const QStringList files{test::tagged_mp3(dir, CAFE, {{"date", "1999"}, {"title", "Sonnenaufgang: Teil 1"}}),
                            test::tagged_mp3(dir, ZEMFIRA, {})};
    load(files);
    state()._id3_sort_move_var = QStringLiteral("copy");
    state()._id3_sort_schema_var = QStringLiteral(" {year}/{title} ");
    const QString log_before = log();

    // Cancelling the chooser or the preview changes nothing.
    state()._id3_auto_sort();
    EXPECT_EQ(modals, 0);
    w.dialogs->folder_answers << dst;
    on_dialog<app::AutoSortPreview>([](app::AutoSortPreview& d) { d.cancel_button()->click(); });
    state()._id3_auto_sort();
    EXPECT_EQ(modals, 1);
    EXPECT_TRUE(QDir(dst).isEmpty());
    EXPECT_EQ(log(), log_before);

    w.dialogs->folder_answers << dst;
    on_dialog<app::AutoSortPreview>([](app::AutoSortPreview& d) {
        EXPECT_EQ(d.execute_button()->text(), QStringLiteral("Copy Now"));
        d.execute_button()->click();
    });
    state()._id3_auto_sort();
    EXPECT_EQ(log(), QStringLiteral("Auto-Sort: 2 file(s) copied\n"));
    EXPECT_EQ(test::read_file(dst + QStringLiteral("/1999/Sonnenaufgang_ Teil 1/") + CAFE), test::read_file(files[0]));
    EXPECT_EQ(test::read_file(dst + QString::fromUtf8("/_/Земфира — Хочешь_ 🎤/") + ZEMFIRA), test::read_file(files[1]));
    EXPECT_EQ(state()._id3_list.files(), files);
}

TEST_F(FieldToolsTest, AutoSortSaysMoveAndCopyInEachLanguagesOwnWords)
{
    const QStringList files{test::tagged_mp3(dir, CAFE, {{"genre", "Techno"}}), test::tagged_mp3(dir, ZEMFIRA, {})};
    load(files);
    state()._id3_sort_move_var = QStringLiteral("copy");
    struct Case {
        const char* lang;
        const char* header;
        const char* button;
        const char* log;
    };
    const Case cases[] = {
        {"de", "2 Datei(en) werden kopiert:", "Jetzt kopieren", "Auto-Sortierung: 2 Datei(en) kopiert\n"},
        {"ru", "Будет скопировано файлов: 2", "Копировать сейчас", "Автосортировка — скопировано файлов: 2\n"},
        {"it", "File da copiare: 2", "Copia ora", "Ordinamento automatico — file copiati: 2\n"},
        {"es", "Archivos que se copiarán: 2", "Copiar ahora", "Ordenación automática — archivos copiados: 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        set_current_lang(QString::fromLatin1(c.lang));
        w.dialogs->folder_answers << test::make_temp_dir(QStringLiteral("Kopien"));
        on_dialog<app::AutoSortPreview>([&](app::AutoSortPreview& d) {
            EXPECT_EQ(d.header()->text(), QString::fromUtf8(c.header));
            EXPECT_EQ(d.execute_button()->text(), QString::fromUtf8(c.button));
            d.execute_button()->click();
        });
        state()._id3_auto_sort();
        EXPECT_EQ(log(), QString::fromUtf8(c.log));
    }
    set_current_lang(QStringLiteral("en"));
    EXPECT_EQ(modals, 4);
}

TEST_F(FieldToolsTest, NothingStartsWhileAnotherWriterRuns)
{
    const QStringList files{test::tagged_mp3(dir, CAFE, {{"genre", "Techno"}})};
    load(files);
    const QString dst = test::make_temp_dir(QStringLiteral("Ziel"));
    state()._id3_batch_set_value_var = QStringLiteral("House");
    w.dialogs->folder_answers << dst;
    const auto choosers = w.dialogs->choosers.size();
    w.dialogs->on_modal = [this](QDialog&) { ++modals; };

    ASSERT_TRUE(state()._write_guard.begin(QStringLiteral("CSV import")));
    EXPECT_FALSE(state()._id3_batch_set_btn->isEnabled());
    EXPECT_FALSE(state()._id3_auto_sort_btn->isEnabled());
    state()._id3_batch_set();
    state()._id3_auto_sort();
    EXPECT_EQ(modals, 0);
    EXPECT_EQ(w.dialogs->choosers.size(), choosers);
    EXPECT_EQ(state()._write_guard.owner(), QStringLiteral("CSV import"));
    EXPECT_EQ(read_tags(files[0]).value(QStringLiteral("genre")), QStringLiteral("Techno"));

    state()._write_guard.end();
    EXPECT_TRUE(state()._id3_batch_set_btn->isEnabled());
    EXPECT_TRUE(state()._id3_auto_sort_btn->isEnabled());
}

} // namespace
} // namespace selvane

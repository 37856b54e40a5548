// The "CSV & Export" card through the window: the CSV file out and back in
// (the choosers, the refusals in the status line, the question, the worker,
// the log, the form afterwards and the write guard), and the three DJ-software
// collections with their choosers, reports and failures.
#include "gui_support.h"

#include "app/output_panel.h"
#include "editor/exchange_tools.h"
#include "editor/file_panel.h"
#include "editor/id3_page.h"
#include "exchange/csv.h"
#include "exchange/dj_exports.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tabs/batch_page.h"
#include "tags/tag_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace selvane {
namespace {

const QString CAFE = QString::fromUtf8("Café del Mar – Niño’s \"Edit\": 01.mp3");
const QString ZEMFIRA = QString::fromUtf8("Земфира — Хочешь? 🎤.mp3");
const QString ACDC = QString::fromUtf8("AC⚡DC - Thunder 'Live'.mp3");

class ExchangeToolsTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        dir = test::make_temp_dir(QStringLiteral("Sammlung Ä"));
        out = test::make_temp_dir(QStringLiteral("Export Ночь"));
    }

    QString status() { return form().status_lbl->text(); }
    QString field(const QString& key) { return form()._id3_vars.value(key)->text(); }
    // The Batch & Export page's buttons: CSV export, CSV import, Rekordbox,
    // Traktor, Serato.
    QPushButton* exchange_button(int i) { return w.app->batch_page()->exchange_btns.at(i); }

    // Empties the list: an empty folder is chosen.
    void unload()
    {
        w.dialogs->folder_answers << test::make_temp_dir(QStringLiteral("leer"));
        w.app->file_panel()->_id3_pick_folder_action();
        ASSERT_TRUE(state()._id3_list.files().isEmpty());
    }
    // Answers the import question with its import or its cancel button; the
    // question's texts are kept.
    void answer_import(bool import)
    {
        w.dialogs->on_modal = [this, import](QDialog& d) {
            auto& q = dynamic_cast<app::CsvImportDialog&>(d);
            question = q.message()->text();
            confirm_text = q.confirm_button()->text();
            ++modals;
            (import ? q.confirm_button() : q.cancel_button())->click();
        };
    }
    // Runs the import of `csv` to its end.
    void import_csv(const QString& csv, bool confirm = true)
    {
        answer_import(confirm);
        w.dialogs->files_answers << QStringList{csv};
        exchange_button(1)->click();
        ASSERT_TRUE(test::wait_until([&] { return !state()._write_guard.busy(); }));
    }
    QString write_csv(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(out).filePath(name);
        test::write_file(path, bytes);
        return path;
    }

    QString dir;
    QString out;
    QString question;
    QString confirm_text;
    int modals = 0;
};

// An old modification time, so that a rewrite shows.
void age(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
}

TEST_F(ExchangeToolsTest, ExportedCsvImportedUnchangedRewritesEveryFileWithItsOwnValues)
{
    const TagRecord cafe{{"title", QString::fromUtf8("Niño; \"Edit\"")},
                         {"artist", QString::fromUtf8("Kölsch")},
                         {"comment", QStringLiteral("line one\nline two")},
                         {"bpm", QStringLiteral("128.5")},
                         {"rg_gain", QStringLiteral("-6.20 dB")},
                         {"rg_peak", QStringLiteral("0.981")}};
    const TagRecord acdc{{"title", QStringLiteral("Thunder")}, {"genre", QStringLiteral("Rock")}};
    const QStringList files{test::tagged_mp3(dir, CAFE, cafe, test::png_image()), test::tagged_mp3(dir, ZEMFIRA, {}),
                            test::tagged_mp3(dir, ACDC, acdc, test::jpeg_image())};
    load(files);
    const QString target = QDir(out).filePath(QStringLiteral("tags 2024.csv"));

    w.dialogs->save_answers << target;
    exchange_button(0)->click();
    EXPECT_EQ(status(), QString::fromUtf8("✓ CSV exported — 3 file(s)"));
    EXPECT_EQ(state()._id3_status_var, status());
    const test::ScriptedDialogs::Chooser& saved = w.dialogs->choosers.last();
    EXPECT_EQ(saved.title, QStringLiteral("Export CSV"));
    EXPECT_EQ(saved.suffix, QStringLiteral(".csv"));
    ASSERT_EQ(saved.filters.size(), 2);
    EXPECT_EQ(saved.filters[0].name + saved.filters[0].patterns, QStringLiteral("CSV Files*.csv"));
    EXPECT_EQ(saved.filters[1].name + saved.filters[1].patterns, QStringLiteral("All Files*.*"));
    EXPECT_EQ(test::read_file(target), csv_export_document(files, read_tags));

    for (const QString& f : files)
        age(f);
    import_csv(target);
    EXPECT_EQ(w.dialogs->choosers.last().title, QStringLiteral("Import CSV"));
    EXPECT_EQ(modals, 1);
    EXPECT_EQ(question, QStringLiteral("Import 3 file(s) from CSV?"));
    EXPECT_EQ(confirm_text, QStringLiteral("  Import 3 file(s)  "));
    EXPECT_EQ(log(), QString::fromUtf8("CSV Import — 3 file(s)\n\n  ✓ %1\n  ✓ %2\n  ✓ %3\n\nDone — 3 imported")
                         .arg(CAFE, ZEMFIRA, ACDC));
    EXPECT_EQ(w.app->output()._bar->value(), 3);
    EXPECT_EQ(w.app->output()._bar->maximum(), 3);
    const QList<TagRecord> records{cafe, {}, acdc};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        EXPECT_EQ(read_tags(files[i]), records[i]);
        EXPECT_GT(QFileInfo(files[i]).lastModified().date().year(), 2001);
    }
    EXPECT_EQ(read_cover(files[0]), test::png_image());
    EXPECT_EQ(read_cover(files[2]), test::jpeg_image());
}

TEST_F(ExchangeToolsTest, ImportSetsOnlyItsColumnsInFileOrderAndReloadsTheForm)
{
    const TagRecord base{{"title", QStringLiteral("Night Drive")},
                         {"genre", QStringLiteral("Techno")},
                         {"rg_gain", QStringLiteral("-3.10 dB")}};
    const QStringList files{test::tagged_mp3(dir, CAFE, base, test::png_image()), test::tagged_mp3(dir, ZEMFIRA, base)};
    // Not a file the tag writer handles: its failure is its own line.
    const QString flac = QDir(dir).filePath(QString::fromUtf8("Ночь.flac"));
    test::write_file(flac, "fLaC not really");
    load(files + QStringList{flac});
    choose(files[0]);
    // Unsaved edits in the form are replaced by the file's fields.
    form()._id3_vars.value(QStringLiteral("title"))->setText(QStringLiteral("unsaved"));

    // Two rows for the first file: both are written, the later one last; an
    // empty cell removes the field; an unknown column is ignored.
    const QString csv = write_csv(QStringLiteral("edited.csv"),
                                  QString::fromUtf8("Dateiname;genre;Stimmung\r\n"
                                                    "%1;House;froh\r\n"
                                                    "%2;;\r\n"
                                                    "unknown.mp3;Jazz\r\n"
                                                    "%1;\"Deep; House\"\r\n"
                                                    "Ночь.flac;Ambient\r\n")
                                      .arg(csv_field(CAFE), ZEMFIRA)
                                      .toUtf8());
    import_csv(csv);
    EXPECT_EQ(question, QStringLiteral("Import 4 file(s) from CSV?"));
    // The row no loaded file fits is named first and counted.
    EXPECT_EQ(log(), QString::fromUtf8("CSV Import — 4 file(s)\n\n  ✗ unknown.mp3: no loaded file fits\n"
                                       "  ✓ %1\n  ✓ %2\n  ✓ %1\n"
                                       "  ✗ Ночь.flac: format not supported\n\nDone — 3 imported, 1 not found, 1 error(s)")
                         .arg(CAFE, ZEMFIRA));
    TagRecord first = base;
    first.insert(QStringLiteral("genre"), QStringLiteral("Deep; House"));
    TagRecord second = base;
    second.remove(QStringLiteral("genre"));
    EXPECT_EQ(read_tags(files[0]), first);
    EXPECT_EQ(read_tags(files[1]), second);
    EXPECT_EQ(read_cover(files[0]), test::png_image());
    EXPECT_EQ(field(QStringLiteral("genre")), QStringLiteral("Deep; House"));
    EXPECT_EQ(field(QStringLiteral("title")), QStringLiteral("Night Drive"));
    EXPECT_EQ(form().form_state().cover, test::png_image());
    // The shared tag cache reads the written files again.
    EXPECT_EQ(state()._id3_tags.source()(files[1]), second);
}

TEST_F(ExchangeToolsTest, RefusedImportsNameTheirReasonAndWriteNothing)
{
    const QString file = test::tagged_mp3(dir, CAFE, {{"genre", QStringLiteral("Techno")}});
    load({file});
    const QByteArray before = test::read_file(file);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString status;
    };
    const QString invalid = QStringLiteral("✗ Invalid CSV format (column 'Dateiname' missing)");
    const QList<Case> cases = {
        {"header only.csv", "\xEF\xBB\xBF" "Dateiname;title;genre\r\n", invalid},
        {"commas.csv", QString::fromUtf8("Dateiname,genre\r\n%1,House\r\n").arg(CAFE).toUtf8(), invalid},
        {"no Dateiname.csv", QString::fromUtf8("Datei;genre\r\n%1;House\r\n").arg(CAFE).toUtf8(), invalid},
        // Names are compared exactly.
        {"other case.csv", QString::fromUtf8("Dateiname;genre\r\n%1;House\r\n").arg(csv_field(CAFE.toUpper())).toUtf8(),
         QStringLiteral("No matches between CSV and loaded files")},
        {"latin1.csv", "Dateiname;genre\r\nCaf\xE9.mp3;House\r\n", QStringLiteral("✗ CSV read failed: not UTF-8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.dialogs->files_answers << QStringList{write_csv(QString::fromUtf8(c.name), c.bytes)};
        state()._id3_csv_import();
        EXPECT_EQ(status(), c.status);
    }
    w.dialogs->files_answers << QStringList{QDir(out).filePath(QStringLiteral("gone.csv"))};
    state()._id3_csv_import();
    EXPECT_TRUE(status().startsWith(QStringLiteral("✗ CSV read failed: "))) << status().toStdString();
    EXPECT_GT(status().size(), QStringLiteral("✗ CSV read failed: ").size());

    // The question cancelled.
    const QString good = write_csv(QStringLiteral("good.csv"), QString::fromUtf8("Dateiname;genre\r\n%1;House\r\n")
                                                                   .arg(csv_field(CAFE))
                                                                   .toUtf8());
    w.app->output()._log_clear();
    import_csv(good, false);
    EXPECT_EQ(modals, 1);
    EXPECT_EQ(question, QStringLiteral("Import 1 file(s) from CSV?"));
    EXPECT_TRUE(log().isEmpty());
    EXPECT_EQ(test::read_file(file), before);

    // Nothing asked while another writer runs, or when no file is loaded.
    qsizetype asked = w.dialogs->choosers.size();
    ASSERT_TRUE(state()._write_guard.begin(QStringLiteral("save")));
    EXPECT_FALSE(exchange_button(1)->isEnabled());
    state()._id3_csv_import();
    state()._write_guard.end();
    EXPECT_TRUE(exchange_button(1)->isEnabled());
    EXPECT_EQ(w.dialogs->choosers.size(), asked);
    unload();
    asked = w.dialogs->choosers.size();
    for (int i : {0, 1}) {
        state()._id3_status_var.clear();
        exchange_button(i)->click();
        EXPECT_EQ(status(), QStringLiteral("No files loaded")) << i;
    }
    EXPECT_EQ(w.dialogs->choosers.size(), asked);
    EXPECT_EQ(test::read_file(file), before);
}

TEST_F(ExchangeToolsTest, DjCollectionsAreWrittenWholeAndReported)
{
    const QStringList files{test::tagged_mp3(dir, CAFE, {{"title", QString::fromUtf8("Sun & \"Sea\"")}, {"bpm", "fast"}}),
                            test::tagged_mp3(dir, ZEMFIRA, {})};
    struct Case {
        int button;
        const char* title;
        const char* suffix;
        const char* filters;
        const char* initial;
        const char* box; // empty: the status line reports
        const char* done;
        QByteArray document;
    };
    QByteArray nml;
    QString error;
    ASSERT_TRUE(traktor_nml(files, read_tags, &nml, &error)) << error.toStdString();
    const QList<Case> cases = {
        {2, "Export Rekordbox XML", ".xml", "XML Files*.xml|All Files*.*|", "", "",
         "✓ Rekordbox XML exported — 2 tracks", rekordbox_xml(files, read_tags)},
        {3, "Save Traktor NML", ".nml", "NML*.nml|All Files*|", "collection.nml", "Traktor NML", "2 track(s) exported.",
         nml},
        {4, "Save Serato M3U", ".m3u8", "M3U*.m3u *.m3u8|All Files*|", "serato_crate.m3u8", "Serato M3U",
         "2 track(s) exported.", serato_m3u(files, read_tags)},
    };
    // Reported where the done report would be.
    const auto report = [&](const Case& c) {
        return *c.box ? w.dialogs->shown.last().text : status();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString box = QString::fromUtf8(c.box);
        unload();
        exchange_button(c.button)->click();
        const test::ScriptedDialogs::Shown empty = w.dialogs->shown.last();
        EXPECT_EQ(empty.kind + empty.title + empty.text,
                  QStringLiteral("info") + (box.isEmpty() ? QStringLiteral("Rekordbox XML") : box) +
                      QStringLiteral("No files loaded"));

        load(files);
        const QString target = QDir(out).filePath(QString::fromUtf8("Crate ✓") + QString::fromLatin1(c.suffix));
        w.dialogs->save_answers << target;
        exchange_button(c.button)->click();
        const test::ScriptedDialogs::Chooser& chooser = w.dialogs->choosers.last();
        EXPECT_EQ(chooser.title, QString::fromUtf8(c.title));
        EXPECT_EQ(chooser.suffix, QString::fromLatin1(c.suffix));
        EXPECT_EQ(chooser.initial_name, QString::fromLatin1(c.initial));
        QString filters;
        for (const app::FileFilter& f : chooser.filters)
            filters += f.name + f.patterns + QLatin1Char('|');
        EXPECT_EQ(filters, QString::fromUtf8(c.filters));
        EXPECT_EQ(report(c), QString::fromUtf8(c.done));
        if (!box.isEmpty()) {
            EXPECT_EQ(w.dialogs->shown.last().kind + w.dialogs->shown.last().title, QStringLiteral("info") + box);
        }
        EXPECT_EQ(test::read_file(target), c.document);

        // A read-only target stays as it was; a missing folder gets nothing.
        ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup));
        const QString missing = QDir(out).filePath(QStringLiteral("weg/Crate") + QString::fromLatin1(c.suffix));
        for (const QString& bad : {target, missing}) {
            SCOPED_TRACE(bad.toStdString());
            w.dialogs->save_answers << bad;
            exchange_button(c.button)->click();
            EXPECT_TRUE(report(c).startsWith(QStringLiteral("✗ Export failed: "))) << report(c).toStdString();
            if (!box.isEmpty()) {
                EXPECT_EQ(w.dialogs->shown.last().kind + w.dialogs->shown.last().title, QStringLiteral("error") + box);
            }
        }
        EXPECT_EQ(test::read_file(target), c.document);
        EXPECT_FALSE(QFile::exists(missing));

        // Cancelled: nothing happens.
        const qsizetype shown = w.dialogs->shown.size();
        state()._id3_status_var.clear();
        form().status_lbl->clear();
        w.dialogs->save_answers << QString();
        exchange_button(c.button)->click();
        EXPECT_EQ(w.dialogs->shown.size(), shown);
        EXPECT_TRUE(status().isEmpty());
    }
}

TEST_F(ExchangeToolsTest, CsvExportFailureLeavesTheOldFile)
{
    const QString file = test::tagged_mp3(dir, CAFE, {{"title", QStringLiteral("A")}});
    load({file});
    const QString target = write_csv(QStringLiteral("alt.csv"), "previous export");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner));
    for (const QString& bad : {target, QDir(out).filePath(QStringLiteral("weg/neu.csv"))}) {
        SCOPED_TRACE(bad.toStdString());
        w.dialogs->save_answers << bad;
        state()._id3_csv_export();
        EXPECT_TRUE(status().startsWith(QStringLiteral("✗ Export failed: "))) << status().toStdString();
        EXPECT_TRUE(status().contains(bad.section(QLatin1Char('/'), -2, -2))) << status().toStdString();
    }
    EXPECT_EQ(test::read_file(target), QByteArray("previous export"));
}

} // namespace
} // namespace selvane

/*
 * Pins the CSV exchange format from both sides: the exact bytes csv_export_document writes, and
 * what read_csv makes of that output and of files saved by other programs. Tags come from an
 * in-memory TableSource, so the paths listed here need not exist on disk. On the way back read_csv
 * fills a CsvTable, csv_usable judges it, match_csv pairs its records with files and csv_apply
 * turns the cells into tags. Quoting and the apostrophe guard are checked in both directions, so a
 * change to one side needs the matching change on the other.
 */
#include "exchange/csv.h"
#include "exchange/csv_match.h"
#include "support/editor_fixtures.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

using test::TableSource;

TEST(CsvExport, HeaderRecordsQuotingAndLineEnds)
{
    TableSource tags;
    const QString a = QString::fromUtf8("/music/Café del Mar/Niño's \"Edit\": 01.mp3");
    const QString b = QString::fromUtf8("/music/Ночь/empty.wav");
    tags.records[a] = {{"title", QString::fromUtf8("Sol; Luna")},
                       {"artist", QString::fromUtf8("Say \"Hi\"")},
                       {"comment", QString::fromUtf8("line one\nline two")},
                       {"bpm", "128"},
                       {"rg_gain", "-6.20 dB"}};
    const QByteArray doc = csv_export_document({a, b}, tags.source());
    // The byte-order mark comes first, then sixteen columns. rg_gain has no column and so does not
    // appear, and the path column is relative to /music, the folder both files share. Records end
    // in CRLF, while the line break inside the quoted comment stays a bare LF. File b has no tags,
    // which leaves fourteen empty fields between its name and its path.
    const QByteArray want = QByteArray("\xEF\xBB\xBF") +
        "Dateiname;title;artist;album;albumartist;date;tracknumber;genre;bpm;key;energy;publisher;composer;rating;"
        "comment;Pfad\r\n" +
        QString::fromUtf8("\"Niño's \"\"Edit\"\": 01.mp3\";\"Sol; Luna\";\"Say \"\"Hi\"\"\";;;;;;128;;;;;;\"line one\nline "
                          "two\";\"Café del Mar/Niño's \"\"Edit\"\": 01.mp3\"\r\n")
            .toUtf8() +
        QString::fromUtf8("empty.wav;;;;;;;;;;;;;;;Ночь/empty.wav\r\n").toUtf8();
    EXPECT_EQ(doc, want);
}

TEST(CsvExport, PathsRelativeToTheFolderAllFilesShare)
{
    struct Case {
        QStringList files;
        const char* folder;
    };
    const QList<Case> cases = {
        {{"/m/A/Track.mp3", "/m/B/Track.mp3"}, "/m"},
        {{"/m/A/x.mp3"}, "/m/A"},
        {{"/m/Set/x.mp3", "/m/Set 2/y.mp3"}, "/m"}, // whole folder names only
        {{"/home/a.mp3", "/media/b.mp3"}, ""},      // only the root: absolute paths
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.join(' ').toStdString());
        EXPECT_EQ(shared_folder(c.files), QString::fromUtf8(c.folder));
    }
    CsvTable table;
    QString error;
    // Reading the export back, instead of comparing its text, also ties csv_path_column to the
    // column name the export really writes.
    ASSERT_TRUE(read_csv(csv_export_document({"/home/a.mp3", "/media/b.mp3"}, TableSource().source()), &table, &error));
    EXPECT_EQ(table.records.at(1).value(csv_path_column()), "/media/b.mp3");
}

// As spreadsheets write CSV: a quote opens a quoted field only where the
// field starts.
TEST(CsvImport, QuotesOpenAFieldOnlyAtItsStart)
{
    struct Case {
        const char* row;
        QStringList cells;
    };
    // In the row 12";"7""" the first quote follows other characters, so it is plain text and the
    // semicolon after it ends the field. The second field starts with a quote, its doubled quote
    // becomes one, and the last quote closes it, which gives 12" and 7".
    const QList<Case> cases = {
        {"Vinyl 12\" Edit;House", {"Vinyl 12\" Edit", "House"}},
        {"\"a;b\";c", {"a;b", "c"}},
        {"\"say \"\"hi\"\"\";c", {"say \"hi\"", "c"}},
        {"x\"y\"z;\"\"", {"x\"y\"z", ""}},
        {"12\";\"7\"\"\"", {"12\"", "7\""}},
        {"\"two\nlines\";c", {"two\nlines", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CsvTable table;
        QString error;
        ASSERT_TRUE(read_csv(QByteArray("title;genre\r\n") + c.row + "\r\n", &table, &error));
        ASSERT_EQ(table.records.size(), 1u);
        EXPECT_EQ(table.records[0].value("title"), c.cells[0]);
        EXPECT_EQ(table.records[0].value("genre"), c.cells[1]);
    }
}

// A spreadsheet runs no cell of the export as a formula, and the import
// gives back exactly what was exported.
TEST(CsvImport, FormulaCellsRoundTripUnchanged)
{
    struct Case {
        const char* value;
        const char* written;
    };
    // The guard goes before =, +, -, @, tab and CR at the start of a value. A value that already
    // has apostrophes in front of such a character gets one more, so ''+two is written '''+two and
    // loses just one on import. 'plain needs none, since import would not strip it. Quoting comes
    // after guarding: the apostrophe stands inside the quotes.
    const Case cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+49 170 1234", "'+49 170 1234"},
        {"-6 dB", "'-6 dB"},
        {"@home", "'@home"},
        {"\tTab", "\"'\tTab\""},
        {"\rCR", "\"'\rCR\""},
        {"'=already", "''=already"},
        {"''+two", "'''+two"},
        {"'plain", "'plain"},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(csv_field(value), QString::fromUtf8(c.written));
        CsvTable table;
        QString error;
        // The CR case needs its quotes here, or the reader could take the CR for the end of the
        // record.
        ASSERT_TRUE(read_csv(("Dateiname;comment\r\nx.mp3;" + csv_field(value) + "\r\n").toUtf8(), &table, &error));
        EXPECT_EQ(table.records.at(0).value("comment"), value);
    }
    // One apostrophe before such a character goes; one before anything else stays.
    EXPECT_EQ(csv_unprotect("'=1"), "=1");
    EXPECT_EQ(csv_unprotect("'x"), "'x");
}

TEST(CsvImport, ReadingAndUsability)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool decodes;
        bool usable;
        qsizetype records;
    };
    // Decoding and usability are separate answers. The comma-separated file decodes and yields a
    // record, but its header is the single cell "Dateiname,genre", so the name column is not
    // found. The byte-order mark is a literal of its own because the D of Dateiname would
    // otherwise be read as another hex digit of \xBF.
    const QList<Case> cases = {
        {"header only", "Dateiname;genre\r\n", true, false, 0},
        {"comma separated", "Dateiname,genre\r\na.mp3,House\r\n", true, false, 1},
        {"no byte-order mark, LF endings", "Dateiname;genre\na.mp3;House\n", true, true, 1},
        {"empty records skipped", "\xEF\xBB\xBF" "Dateiname;genre\r\n\r\n;\r\na.mp3;House\r\n", true, true, 1},
        {"no name column", "name;genre\r\na.mp3;House\r\n", true, false, 1},
        {"not UTF-8", "Dateiname;genre\r\nCaf\xE9.mp3;House\r\n", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CsvTable table;
        QString error;
        ASSERT_EQ(read_csv(c.bytes, &table, &error), c.decodes);
        if (!c.decodes) {
            // A failed read must give a reason; the table is not looked at in that case.
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(csv_usable(table), c.usable);
        EXPECT_EQ(qsizetype(table.records.size()), c.records);
    }
}

TEST(CsvImport, ExportedValuesComeBackIntact)
{
    TableSource tags;
    const QStringList files = {QString::fromUtf8("/a/東京 Nights 🎧.mp3"), QString::fromUtf8("/a/Ночной экспресс.mp3")};
    tags.records[files[0]] = {{"title", QString::fromUtf8("Tokyo; Night")}, {"comment", QString::fromUtf8("a\r\nb \"c\"")}, {"rating", "5"}};
    // The leading minus of "-- intro" sends this value through the apostrophe guard, so the test
    // fails if export and import disagree about it.
    tags.records[files[1]] = {{"genre", QString::fromUtf8("Deep House")}, {"key", "8A"}, {"comment", "-- intro"}};
    CsvTable table;
    QString error;
    ASSERT_TRUE(read_csv(csv_export_document(files, tags.source()), &table, &error)) << error.toStdString();
    ASSERT_TRUE(csv_usable(table));
    const CsvMatch match = match_csv(table, files);
    ASSERT_EQ(match.pairs.size(), 2u);
    for (const CsvPair& p : match.pairs) {
        // Applying the cells to an empty record shows what the CSV alone carries, with no existing
        // tags to hide a lost value.
        const TagRecord written = csv_apply({}, *p.cells);
        // Empty cells write empty fields, which the tag writer leaves out.
        TagRecord shown;
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            if (!it.value().isEmpty())
                shown.insert(it.key(), it.value());
        EXPECT_EQ(shown, tags.records.value(p.path)) << p.path.toStdString();
    }
}

} // namespace
} // namespace selvane

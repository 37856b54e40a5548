#include "exchange/csv.h"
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
    const QByteArray want = QByteArray("\xEF\xBB\xBF") +
        "Dateiname;title;artist;album;albumartist;date;tracknumber;genre;bpm;key;energy;publisher;composer;rating;"
        "comment\r\n" +
        QString::fromUtf8("\"Niño's \"\"Edit\"\": 01.mp3\";\"Sol; Luna\";\"Say \"\"Hi\"\"\";;;;;;128;;;;;;\"line one\nline two\"\r\n")
            .toUtf8() +
        "empty.wav;;;;;;;;;;;;;;\r\n";
    EXPECT_EQ(doc, want);
}

TEST(CsvImport, ExportedValuesComeBackIntact)
{
    TableSource tags;
    const QStringList files = {QString::fromUtf8("/a/東京 Nights 🎧.mp3"), QString::fromUtf8("/a/Ночной экспресс.mp3")};
    tags.records[files[0]] = {{"title", QString::fromUtf8("Tokyo; Night")}, {"comment", QString::fromUtf8("a\r\nb \"c\"")}, {"rating", "5"}};
    tags.records[files[1]] = {{"genre", QString::fromUtf8("Deep House")}, {"key", "8A"}};
    CsvTable table;
    QString error;
    ASSERT_TRUE(read_csv(csv_export_document(files, tags.source()), &table, &error)) << error.toStdString();
    ASSERT_TRUE(csv_usable(table));
    const std::vector<CsvPair> pairs = match_csv(table, files);
    ASSERT_EQ(pairs.size(), 2u);
    for (const CsvPair& p : pairs) {
        const TagRecord written = csv_apply({}, *p.cells);
        // Empty cells write empty fields, which the tag writer leaves out.
        TagRecord shown;
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            if (!it.value().isEmpty())
                shown.insert(it.key(), it.value());
        EXPECT_EQ(shown, tags.records.value(p.path)) << p.path.toStdString();
    }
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
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(csv_usable(table), c.usable);
        EXPECT_EQ(qsizetype(table.records.size()), c.records);
    }
}

TEST(CsvImport, PairsByExactNameAndChangesOnlyTheColumnsGiven)
{
    CsvTable table;
    QString error;
    ASSERT_TRUE(read_csv(QString::fromUtf8("genre;Dateiname;unknown;bpm\r\n"
                              "House;track.mp3;x\r\n"            // short: no bpm cell
                              ";Track.MP3;x;99\r\n"              // other case: no file
                              "Techno;dup.mp3;x;124;extra\r\n"   // cells past the header dropped
                              ";dup.mp3;x;126\r\n")
                             .toUtf8(),
                         &table, &error));
    const QStringList files = {"/one/dup.mp3", "/x/track.mp3", "/two/dup.mp3"};
    const std::vector<CsvPair> pairs = match_csv(table, files);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].path, "/x/track.mp3");
    EXPECT_EQ(pairs[1].path, "/two/dup.mp3"); // the later file of the name
    EXPECT_EQ(pairs[2].path, "/two/dup.mp3");

    const TagRecord current{{"title", "T"}, {"genre", "Old"}, {"bpm", "100"}, {"rg_gain", "-3.00 dB"}};
    EXPECT_EQ(csv_apply(current, *pairs[0].cells),
              (TagRecord{{"title", "T"}, {"genre", "House"}, {"bpm", "100"}, {"rg_gain", "-3.00 dB"}}));
    // Applied in file order, the later record wins; an empty cell empties.
    const TagRecord after = csv_apply(csv_apply(current, *pairs[1].cells), *pairs[2].cells);
    EXPECT_EQ(after, (TagRecord{{"title", "T"}, {"genre", ""}, {"bpm", "126"}, {"rg_gain", "-3.00 dB"}}));
    EXPECT_FALSE(after.contains("unknown"));
}

} // namespace
} // namespace selvane

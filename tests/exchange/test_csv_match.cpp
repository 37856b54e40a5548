// Which file a CSV record is written into: by its path where the file has
// the column, by name otherwise, never into a file it may not be for.
#include "exchange/csv.h"
#include "exchange/csv_import.h"
#include "exchange/csv_match.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace selvane {
namespace {

// Normalizing at run time gives the decomposed form, an e followed by a combining accent, however
// this source file spells the name. The string is built on the first call and lives on, so the
// returned reference stays valid.
const QString& nfd_cafe()
{
    static const QString name = QString::fromUtf8("Café.mp3").normalized(QString::NormalizationForm_D);
    return name;
}

TEST(CsvMatch, RecordsFindTheirOwnFile)
{
    // The three Track.mp3 files make a bare name ambiguous, and /m/AB ends in the same letter as
    // /m/B to catch matching by plain text ending. Solo.mp3 is listed twice and must still count
    // as one file.
    const QStringList files = {"/m/A/Track.mp3", "/m/B/Track.mp3", "/m/AB/Track.mp3", "/m/" + nfd_cafe(),
                               "/m/Solo.mp3", "/m/Solo.mp3"};
    struct Case {
        const char* header;
        const char* row;
        QStringList fits; // one: paired; none: not found; more: ambiguous
    };
    // A filled path cell decides alone: C/Track.mp3 finds nothing although three files have that
    // name, and the Café.mp3 row is paired although its name cell says x. B/Track.mp3 must not fit
    // /m/AB/Track.mp3, because folders are compared whole. A leading slash makes the path
    // absolute, so /A/Track.mp3 does not fit /m/A/Track.mp3. Names are compared with case, and an
    // empty name fits no file.
    const QList<Case> cases = {
        {"Dateiname;genre;Pfad", "Track.mp3;x;A/Track.mp3", {"/m/A/Track.mp3"}},
        {"Dateiname;genre;Pfad", "Track.mp3;x;B/Track.mp3", {"/m/B/Track.mp3"}},
        {"Dateiname;genre;Pfad", "Track.mp3;x;/m/AB/Track.mp3", {"/m/AB/Track.mp3"}},
        {"Dateiname;genre;Pfad", "Track.mp3;x;Track.mp3", {"/m/A/Track.mp3", "/m/B/Track.mp3", "/m/AB/Track.mp3"}},
        {"Dateiname;genre;Pfad", "Track.mp3;x;C/Track.mp3", {}},
        {"Dateiname;genre;Pfad", "Track.mp3;x;/A/Track.mp3", {}},
        {"Dateiname;genre;Pfad", "x;x;Café.mp3", {"/m/" + nfd_cafe()}},
        {"Dateiname;genre;Pfad", "Solo.mp3;x;", {"/m/Solo.mp3"}}, // an empty path: by name
        {"Dateiname;genre", "Track.mp3;x", {"/m/A/Track.mp3", "/m/B/Track.mp3", "/m/AB/Track.mp3"}},
        {"Dateiname;genre", "Café.mp3;x", {"/m/" + nfd_cafe()}},
        {"Dateiname;genre", "track.mp3;x", {}},
        {"Dateiname;genre", ";x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " | " + c.row);
        CsvTable table;
        QString error;
        ASSERT_TRUE(read_csv(QString::fromUtf8(c.header + QByteArray("\r\n") + c.row + "\r\n").toUtf8(), &table, &error));
        const CsvMatch match = match_csv(table, files);
        if (c.fits.size() == 1) {
            ASSERT_EQ(match.pairs.size(), 1u);
            EXPECT_EQ(match.pairs[0].path, c.fits[0]);
            EXPECT_TRUE(match.misses.empty());
            continue;
        }
        // Every other record becomes one miss and no pair. Its candidates, in the order of the
        // loaded files, tell the two kinds apart: an empty list counts as not found, a longer one
        // as ambiguous.
        EXPECT_TRUE(match.pairs.empty());
        ASSERT_EQ(match.misses.size(), 1u);
        EXPECT_EQ(match.misses[0].candidates, c.fits);
        EXPECT_EQ(match.ambiguous(), c.fits.isEmpty() ? 0 : 1);
        EXPECT_EQ(match.not_found(), c.fits.isEmpty() ? 1 : 0);
    }
}

// Reorders the records as a spreadsheet sort would, keeping the header on top. It splits at each
// CRLF and semicolon without regard to quotes, so it suits only values that contain neither, and
// the header must have a genre column.
QByteArray sorted_by_genre(const QByteArray& csv)
{
    QStringList rows = QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString header = rows.takeFirst();
    const qsizetype genre = header.split(';').indexOf("genre");
    std::sort(rows.begin(), rows.end(),
              [genre](const QString& a, const QString& b) { return a.split(';').at(genre) < b.split(';').at(genre); });
    return (header + "\r\n" + rows.join("\r\n") + "\r\n").toUtf8();
}

// Two files of one name: each gets its own row back, also after the rows
// were sorted in a spreadsheet; without paths neither is written.
TEST(CsvMatch, TwoFilesOfOneNameKeepTheirOwnTags)
{
    const QString root = test::make_temp_dir(QStringLiteral("Same Name"));
    QDir().mkpath(root + "/A");
    QDir().mkpath(root + "/B");
    const QString a = test::tagged_mp3(root + "/A", "Track.mp3", {{"title", "From A"}, {"genre", "Techno"}});
    const QString b = test::tagged_mp3(root + "/B", "Track.mp3", {{"title", "From B"}, {"genre", "Ambient"}});
    QByteArray csv = sorted_by_genre(csv_export_document({a, b}, read_tags));
    // Without this check the test could pass by pairing rows with files in list order, which is
    // the mistake it is meant to catch.
    ASSERT_TRUE(csv.indexOf("From B") < csv.indexOf("From A")); // the rows changed places
    csv.replace("From A", "Edited A").replace("From B", "Edited B");

    CsvTable table;
    QString error;
    ASSERT_TRUE(read_csv(csv, &table, &error));
    CsvMatch match = match_csv(table, {a, b});
    ASSERT_EQ(match.pairs.size(), 2u);
    CsvImportTally tally = csv_import_pairs(match, [](const CsvImportStep&, int) {});
    EXPECT_TRUE(tally.complete());
    // Read from disk again: the edited title has arrived in its own file and the genre has
    // survived the round trip.
    EXPECT_EQ(read_tags(a), (TagRecord{{"title", "Edited A"}, {"genre", "Techno"}}));
    EXPECT_EQ(read_tags(b), (TagRecord{{"title", "Edited B"}, {"genre", "Ambient"}}));

    // The fifteen-column file of before: the name fits both, neither is written.
    const QByteArray a_before = test::read_file(a);
    const QByteArray b_before = test::read_file(b);
    // The same table is filled again. The tally below expects a single record, so read_csv must
    // replace the earlier ones and not add to them.
    ASSERT_TRUE(read_csv("Dateiname;title\r\nTrack.mp3;Lost\r\n", &table, &error));
    match = match_csv(table, {a, b});
    // The step callback may run only for pairs, so a call here is itself a failure.
    tally = csv_import_pairs(match, [](const CsvImportStep&, int) { ADD_FAILURE() << "nothing to write"; });
    EXPECT_EQ(tally.ok, 0);
    EXPECT_EQ(tally.ambiguous, 1);
    EXPECT_FALSE(tally.complete());
    // Comparing whole files catches even a rewrite that would leave the tags equal.
    EXPECT_EQ(test::read_file(a), a_before);
    EXPECT_EQ(test::read_file(b), b_before);
    // An ambiguous miss names every file it fits, in the separators of the host system.
    EXPECT_EQ(csv_miss_lines(match), QStringLiteral("  ✗ Track.mp3: passt zu mehr als einer geladenen Datei: %1, %2\n")
                                         .arg(QDir::toNativeSeparators(a), QDir::toNativeSeparators(b)));
    // The imported count is shown even at 0, while the not-found count, also 0 here, is left out.
    EXPECT_EQ(csv_import_summary(tally), QStringLiteral("\nFertig — 0 importiert, 1 mehrdeutig"));
}

// A name the file system keeps decomposed fits the composed cell a
// spreadsheet writes.
TEST(CsvMatch, DecomposedNameOnDiskTakesTheComposedCell)
{
    const QString dir = test::make_temp_dir(QStringLiteral("nfc"));
    // The file is created under the decomposed name, whereas the CSV below is written with the
    // composed one.
    const QString file = test::tagged_mp3(dir, nfd_cafe(), {{"genre", "Jazz"}});
    CsvTable table;
    QString error;
    ASSERT_TRUE(read_csv(QString::fromUtf8("Dateiname;genre\r\nCafé.mp3;Bossa\r\nGone.mp3;Pop\r\n").toUtf8(), &table,
                         &error));
    const CsvMatch match = match_csv(table, {file});
    // The record for Gone.mp3 has no file. It must be counted without keeping the other record
    // from being written.
    const CsvImportTally tally = csv_import_pairs(match, [](const CsvImportStep&, int) {});
    EXPECT_EQ(tally.ok, 1);
    EXPECT_EQ(tally.not_found, 1);
    EXPECT_EQ(read_tags(file), (TagRecord{{"genre", "Bossa"}}));
    EXPECT_EQ(csv_miss_lines(match), QStringLiteral("  ✗ Gone.mp3: keine geladene Datei passt\n"));
}

} // namespace
} // namespace selvane

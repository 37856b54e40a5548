// selvane-cli export and csv export on real tagged files: the documents equal
// what the exchange functions build, and a failed write leaves the target;
// csv import: the question, the lines and the exit status.
#include "exchange/csv.h"
#include "exchange/dj_exports.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace selvane;
using test::run_cli;
using test::run_cli_with_input;

namespace {

TEST(CliExport, EveryFormatWritesTheWholeDocument)
{
    const QString dir = test::make_temp_dir(QStringLiteral("Crate Ночь"));
    const QString a = test::tagged_mp3(dir, QString::fromUtf8("Café – \"Sun\" & Sea.mp3"),
                                       {{"title", "Sun & Sea"}, {"artist", "Kai"}, {"bpm", "128"}});
    const QString b = test::tagged_mp3(dir, QString::fromUtf8("東京 🎧.mp3"), {});
    const QString out_dir = test::make_temp_dir(QStringLiteral("out"));
    QByteArray traktor;
    QString error;
    ASSERT_TRUE(traktor_nml({a, b}, read_tags, &traktor, &error)) << error.toStdString();
    struct Case {
        QStringList args;
        QString out;
        QByteArray want;
    };
    const QString o = out_dir + QStringLiteral("/collection");
    const QList<Case> cases = {
        {{"export", "rekordbox", o + ".xml", dir}, o + ".xml", rekordbox_xml({a, b}, read_tags)},
        {{"export", "traktor", o + ".nml", a, b}, o + ".nml", traktor},
        {{"export", "m3u", o + ".m3u", dir}, o + ".m3u", serato_m3u({a, b}, read_tags)},
        {{"csv", "export", o + ".csv", dir}, o + ".csv", csv_export_document({a, b}, read_tags)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto run = run_cli(c.args);
        EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out + QStringLiteral(": 2 track(s)\n"));
        EXPECT_EQ(test::read_file(c.out), c.want);
    }
}

TEST(CliExport, MissingPathsAndUnwritableTargetsFailByName)
{
    const QString dir = test::make_temp_dir(QStringLiteral("fail"));
    const QString a = test::tagged_mp3(dir, "a.mp3", {{"title", "A"}});
    const QString target = dir + QStringLiteral("/old.xml");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous export");
    old.close();

    // A missing path: the rest is exported, the run fails.
    auto run = run_cli({"export", "rekordbox", target, a, dir + "/gone.mp3"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.contains("gone.mp3: no such file or folder")) << run.err.toStdString();
    EXPECT_EQ(test::read_file(target), rekordbox_xml({a}, read_tags));

    // A target that cannot be written: the failure is named, nothing is left.
    const QString unwritable = dir + QStringLiteral("/no such folder/new.m3u");
    run = run_cli({"export", "m3u", unwritable, a});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no such folder"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QFile::exists(unwritable));

    for (const QStringList& bad : {QStringList{"export", "serato", target, a}, QStringList{"export", "m3u", target},
                                   QStringList{"csv", "import", target}, QStringList{"csv", "merge", target, a},
                                   QStringList{"csv", "import", "--no", target, a}}) {
        run = run_cli(bad);
        EXPECT_EQ(run.exit_code, 2) << bad.join(' ').toStdString();
    }
}

TEST(CliCsvImport, AsksThenWritesThePairedFilesAndReports)
{
    const QString dir = test::make_temp_dir(QStringLiteral("Import Ä"));
    const QString cafe = QString::fromUtf8("Café – \"Sun\"; Sea.mp3");
    const QString a = test::tagged_mp3(dir, cafe, {{"title", "Sun"}, {"genre", "House"}, {"rg_gain", "-2.00 dB"}},
                                       test::png_image());
    const QString b = test::tagged_mp3(dir, QString::fromUtf8("Земфира 🎤.mp3"), {{"genre", "Rock"}});
    // Only the case differs from a listed name: no pair.
    const QString track = test::tagged_mp3(dir, "track.mp3", {{"genre", "Jazz"}});
    const QString csv = dir + QStringLiteral("/edit.csv");
    test::write_file(csv, QString::fromUtf8("\xEF\xBB\xBF"
                                            "Dateiname;genre;title\r\n"
                                            "\"Café – \"\"Sun\"\"; Sea.mp3\";Deep House\r\n"
                                            "Земфира 🎤.mp3;;Хочешь?\r\n"
                                            "Track.MP3;Pop;X\r\n")
                              .toUtf8());
    const QByteArray before_a = test::read_file(a);
    const QByteArray before_b = test::read_file(b);
    const QStringList args{"--lang", "en", "csv", "import", csv, a, b, track};
    const QString question = QStringLiteral("Import 2 file(s) from CSV? [y/N] ");

    // Anything but yes, or no answer at all, writes nothing.
    for (const QByteArray& answer : {QByteArray("n\n"), QByteArray(""), QByteArray("yes please\n")}) {
        SCOPED_TRACE(answer.toStdString());
        const auto run = run_cli_with_input(args, answer);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(run.err.startsWith(question)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(test::read_file(a), before_a);
        EXPECT_EQ(test::read_file(b), before_b);
    }

    // The row no file fits is listed and fails the run; the others are written.
    const QString lines = QString::fromUtf8("CSV Import — 2 file(s)\n\n  ✗ Track.MP3: no loaded file fits\n  ✓ %1\n"
                                            "  ✓ Земфира 🎤.mp3\n\nDone — 2 imported, 1 not found\n")
                              .arg(cafe);
    auto run = run_cli_with_input(args, "Y\n");
    EXPECT_EQ(run.exit_code, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, question);
    EXPECT_EQ(run.out, lines);
    // A short row keeps the fields of its missing trailing columns.
    EXPECT_EQ(read_tags(a), (TagRecord{{"title", "Sun"}, {"genre", "Deep House"}, {"rg_gain", "-2.00 dB"}}));
    EXPECT_EQ(read_cover(a), test::png_image());
    EXPECT_EQ(read_tags(b), (TagRecord{{"title", QString::fromUtf8("Хочешь?")}}));
    EXPECT_EQ(read_tags(track), (TagRecord{{"genre", "Jazz"}}));

    // --yes asks nothing; a file the writer refuses fails the run.
    const QString flac = dir + QString::fromUtf8("/Ночь.flac");
    test::write_file(flac, "fLaC not really");
    test::write_file(csv, "Dateiname;genre\nЗемфира 🎤.mp3;Rock\n\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C.flac;Ambient\n");
    run = run_cli({"--lang", "en", "csv", "import", "--yes", csv, b, flac});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(run.out, QString::fromUtf8("CSV Import — 2 file(s)\n\n  ✓ Земфира 🎤.mp3\n"
                                         "  ✗ Ночь.flac: format not supported\n\nDone — 1 imported, 1 error(s)\n"));
    EXPECT_EQ(read_tags(b), (TagRecord{{"title", QString::fromUtf8("Хочешь?")}, {"genre", "Rock"}}));
}

TEST(CliCsvImport, ARatingTheTagCannotHoldFailsItsRowAndWritesNothing)
{
    const QString dir = test::make_temp_dir(QStringLiteral("rating"));
    const QString half =
        test::tagged_mp3(dir, QString::fromUtf8("Halb – Ж.mp3"), {{"genre", "House"}, {"rating", "3"}});
    const QString comma = test::tagged_mp3(dir, "Komma.mp3", {{"genre", "House"}, {"rating", "2"}});
    const QString blank = test::tagged_mp3(dir, "Leer.mp3", {{"genre", "House"}, {"rating", "5"}});
    const QString words = test::tagged_mp3(dir, "Worte.mp3", {{"genre", "House"}, {"rating", "1"}});
    const QByteArray half_before = test::read_file(half);
    const QByteArray words_before = test::read_file(words);
    const QString csv = dir + QStringLiteral("/in.csv");
    test::write_file(csv, QString::fromUtf8("Dateiname;genre;rating\r\n"
                                            "Halb – Ж.mp3;Techno;4.5\r\n"
                                            "Komma.mp3;Trance;4,0\r\n"
                                            "Leer.mp3;Trance; \r\n"
                                            "Worte.mp3;Trance;4 stars\r\n")
                              .toUtf8());

    const auto run = run_cli({"--lang", "en", "csv", "import", "--yes", csv, half, comma, blank, words});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, QString::fromUtf8("CSV Import — 4 file(s)\n\n"
                                         "  ✗ Halb – Ж.mp3: rating “4.5” invalid (allowed: 1–5)\n"
                                         "  ✓ Komma.mp3\n"
                                         "  ✓ Leer.mp3\n"
                                         "  ✗ Worte.mp3: rating “4 stars” invalid (allowed: 1–5)\n"
                                         "\nDone — 2 imported, 2 error(s)\n"));
    EXPECT_EQ(test::read_file(half), half_before);
    EXPECT_EQ(test::read_file(words), words_before);
    EXPECT_EQ(read_tags(comma), (TagRecord{{"genre", "Trance"}, {"rating", "4"}}));
    EXPECT_EQ(read_tags(blank), (TagRecord{{"genre", "Trance"}}));
}

TEST(CliCsvImport, RefusalsNameTheirReason)
{
    const QString dir = test::make_temp_dir(QStringLiteral("refuse"));
    const QString a = test::tagged_mp3(dir, "Track.mp3", {{"genre", "House"}});
    struct Case {
        const char* csv;
        const char* err;
        const char* out;
    };
    for (const Case& c : {Case{"Dateiname;genre\r\n", "✗ Invalid CSV format (column 'Dateiname' missing)\n", ""},
                          Case{"Dateiname,genre\r\nTrack.mp3,Pop\r\n",
                               "✗ Invalid CSV format (column 'Dateiname' missing)\n", ""},
                          Case{"Dateiname;genre\r\ntrack.mp3;Pop\r\n", "No matches between CSV and loaded files\n",
                               "  ✗ track.mp3: no loaded file fits\n"},
                          Case{"Dateiname;genre\r\nTr\xE4" "ck.mp3;Pop\r\n", "✗ CSV read failed: not UTF-8\n", ""}}) {
        SCOPED_TRACE(c.csv);
        test::write_file(dir + "/in.csv", c.csv);
        const auto run = run_cli({"--lang", "en", "csv", "import", "--yes", dir + "/in.csv", a});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, QString::fromUtf8(c.err));
        EXPECT_EQ(run.out, QString::fromUtf8(c.out));
    }
    EXPECT_EQ(read_tags(a), (TagRecord{{"genre", "House"}}));
}

// A forgotten OUT makes the first track the target: refused before anything
// is read or written.
TEST(CliExport, OutNeverNamesAnInputOrAnAudioFile)
{
    const QString dir = test::make_temp_dir(QStringLiteral("guard"));
    const QString a = test::tagged_mp3(dir, "a.mp3", {{"title", "A"}});
    const QString b = test::tagged_mp3(dir, "b.mp3", {{"title", "B"}});
    const QByteArray a_before = test::read_file(a);
    const QString sub = dir + QStringLiteral("/sub");
    QDir().mkpath(sub);
    const QString c = test::tagged_mp3(sub, "c.mp3", {{"title", "C"}});
    for (const QStringList& args : {QStringList{"export", "m3u", a, b}, QStringList{"export", "rekordbox", a, a, b},
                                    QStringList{"csv", "export", a, b}, QStringList{"export", "traktor", c, sub},
                                    QStringList{"csv", "export", dir + "/./a.mp3", b}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto run = run_cli(args);
        EXPECT_EQ(run.exit_code, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("OUT")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(test::read_file(a), a_before);
    }
    EXPECT_EQ(read_tags(c), (TagRecord{{"title", "C"}}));
}

// Relative PATHs and OUT are taken from the working folder: the documents
// name the files where they are.
TEST(CliExport, RelativePathsBecomeAbsoluteLocations)
{
    const QString dir = test::make_temp_dir(QStringLiteral("rel"));
    QDir().mkpath(dir + "/lib");
    const QString a = test::tagged_mp3(dir + "/lib", QString::fromUtf8("Ночь a.mp3"), {{"title", "A"}});
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    const auto rb = run_cli({"export", "rekordbox", "out.xml", "lib"});
    const auto nml = run_cli({"export", "traktor", "out.nml", QString::fromUtf8("lib/Ночь a.mp3")});
    const auto m3u = run_cli({"export", "m3u", "out.m3u", "./lib"});
    QDir::setCurrent(cwd);
    for (const auto* run : {&rb, &nml, &m3u})
        EXPECT_EQ(run->exit_code, 0) << run->err.toStdString();
    EXPECT_TRUE(test::read_file(dir + "/out.xml").contains(file_uri(a).toUtf8())) << test::read_file(dir + "/out.xml").toStdString();
    const TraktorLocation loc = traktor_location(a);
    EXPECT_TRUE(QString::fromUtf8(test::read_file(dir + "/out.nml")).contains(QStringLiteral("DIR=\"%1\"").arg(loc.dir)));
    EXPECT_TRUE(QString::fromUtf8(test::read_file(dir + "/out.m3u")).endsWith(QStringLiteral("\n") + a));
}

} // namespace


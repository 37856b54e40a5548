// selvane-cli rename and from-filename on real files: the plan, the dry run,
// the window's log lines, and nothing ever replaced.
#include "editor/logic/rename_plan.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/other_formats.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace selvane;
using test::run_cli;

namespace {

const QString kPattern = QStringLiteral("{artist} - {title}");

TagRecord artist_title(const QString& artist, const QString& title)
{
    return {{"artist", artist}, {"title", title}, {"genre", "Deep House"}};
}

QStringList names(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct Files {
    QString dir = test::make_temp_dir(QStringLiteral("Crate Ä"));
    QString a = test::tagged_mp3(dir, "a.mp3", artist_title("AC/DC", "Back in Black"));
    QString b = test::tagged_mp3(dir, "b Ж.mp3", artist_title("Земфира", "Хочешь? 'Live'"));
    QString c = test::tagged_mp3(dir, "c.mp3", artist_title("AC/DC", "Back in Black"));
    QString plain = test::tagged_mp3(dir, "untagged.mp3", {});
    QString path(const QString& name) const { return QDir(dir).filePath(name); }
};

} // namespace

TEST(CliRename, DryRunPrintsThePlanOnly)
{
    Files f;
    const QStringList before = names(f.dir);
    const auto r = run_cli({"--lang", "en", "rename", "--dry-run", "--pattern", kPattern, f.a, f.b, f.plain, f.c});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("  a.mp3  →  AC, DC - Back in Black.mp3\n"
                                    "  b Ж.mp3  →  Земфира - Хочешь 'Live'.mp3\n"
                                    "  c.mp3  →  AC, DC - Back in Black.mp3\n"));
    EXPECT_EQ(names(f.dir), before);

    // The folder stands for its files, as the tag editor loads them.
    const auto folder = run_cli({"--lang", "en", "rename", "--dry-run", "--pattern", kPattern, f.dir});
    EXPECT_EQ(folder.exit_code, 0) << folder.err.toStdString();
    EXPECT_EQ(folder.out.count(QStringLiteral("  →  ")), 3) << folder.out.toStdString();
    EXPECT_TRUE(folder.out.contains(QStringLiteral("  b Ж.mp3  →  Земфира - Хочешь 'Live'.mp3\n")));
}

TEST(CliRename, RenamesWithTheWindowsLines)
{
    // The window's lines in German, from the same catalogue.
    set_current_lang(QStringLiteral("de"));
    Files f;
    const QString missing = f.path("gone.mp3");
    const auto r = run_cli({"--lang", "de", "rename", "--pattern=" + kPattern, f.a, f.b, missing, f.c});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.contains(missing)) << r.err.toStdString();
    EXPECT_EQ(r.out, rename_preview_line({f.a, f.path("AC, DC - Back in Black.mp3")}) + "\n" +
                         rename_preview_line({f.b, f.path("Земфира - Хочешь 'Live'.mp3")}) + "\n" +
                         rename_preview_line({f.c, f.path("AC, DC - Back in Black.mp3")}) + "\n" +
                         _(QStringLiteral("log_skip_exists"), {{QStringLiteral("name"), QStringLiteral("c.mp3")}}) +
                         QStringLiteral("✓ 2 umbenannt, 1 übersprungen\n"));
    EXPECT_EQ(names(f.dir), (QStringList{"AC, DC - Back in Black.mp3", "c.mp3", "untagged.mp3",
                                         "Земфира - Хочешь 'Live'.mp3"}));
    EXPECT_EQ(read_tags(f.path("AC, DC - Back in Black.mp3")).value("artist"), QStringLiteral("AC/DC"));
    EXPECT_EQ(read_tags(f.c).value("artist"), QStringLiteral("AC/DC"));

    // Run again: nothing left to do.
    const auto again =
        run_cli({"--lang", "en", "rename", "--pattern", kPattern, f.path("AC, DC - Back in Black.mp3")});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.out, QStringLiteral("No renames needed\n"));
}

TEST(CliRename, UsageErrors)
{
    Files f;
    for (const QStringList& args : {QStringList{"rename", f.a}, QStringList{"rename", "--pattern", " ", f.a},
                                    QStringList{"rename", "--pattern", kPattern}, QStringList{"rename", "--force", f.a}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(f.a));
}

TEST(CliFromFilename, OverwriteWritesArtistAndTitleAndKeepsTheRest)
{
    const QString dir = test::make_temp_dir(QStringLiteral("Names"));
    const QString split = test::tagged_mp3(dir, "07 - Kai – Night Drive_(Edit).mp3", artist_title("Old", "Old"));
    const QString whole = test::tagged_mp3(dir, "DJ \"Koze\": Pick Up 🎧.mp3", artist_title("Koze", "x"));
    const QString flac = QDir(dir).filePath("Kai - Song.flac");
    test::write_file(flac, "not audio");
    const auto r = run_cli({"from-filename", "--overwrite", split, whole, flac});
    EXPECT_EQ(r.exit_code, 1);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[0], split + QStringLiteral(": set artist \"Kai\", title \"Night Drive (Edit)\": gespeichert"));
    // The name gives no artist: only the title is written.
    EXPECT_EQ(lines[1], whole + QStringLiteral(": set title \"DJ \"Koze\": Pick Up 🎧\": gespeichert"));
    EXPECT_EQ(lines[2], flac + QStringLiteral(": artist \"Kai\", title \"Song\" not set: Format nicht unterstützt"));
    struct Expect {
        QString path, artist, title;
    };
    for (const Expect& e : {Expect{split, "Kai", "Night Drive (Edit)"}, Expect{whole, "Koze", "DJ \"Koze\": Pick Up 🎧"}}) {
        const TagRecord tags = read_tags(e.path);
        EXPECT_EQ(tags.value("artist"), e.artist);
        EXPECT_EQ(tags.value("title"), e.title);
        EXPECT_EQ(tags.value("genre"), QStringLiteral("Deep House"));
    }
    EXPECT_EQ(test::read_file(flac), QByteArray("not audio"));
}

TEST(CliFromFilename, FillsOnlyEmptyFieldsAndADryRunWritesNothing)
{
    const QString dir = test::make_temp_dir(QStringLiteral("Fill Ж"));
    // Tags written by hand stay; only what is missing is filled.
    const QString tagged = test::tagged_mp3(dir, "01 Wrong - Guess.mp3", artist_title("Right", "Tag"));
    const QString no_title =
        test::tagged_mp3(dir, "2 Unlimited - No Limit.mp3", {{"artist", "2 Unlimited"}, {"title", "  "}});
    const QString empty = test::tagged_mp3(dir, "50 Cent - In Da Club.mp3", {{"genre", "Hip-Hop"}});
    const QString nothing = test::tagged_mp3(dir, " - .mp3", {{"genre", "Ambient"}});
    const QStringList files{tagged, no_title, empty, nothing};
    const QString expected_plan = tagged + QStringLiteral(": left as it was (artist and title already set)\n") +
                                  no_title + QStringLiteral(": would set title \"No Limit\"\n") + empty +
                                  QStringLiteral(": would set artist \"50 Cent\", title \"In Da Club\"\n") + nothing +
                                  QStringLiteral(": left as it was (the name gives no artist or title)\n");

    QHash<QString, QByteArray> before;
    for (const QString& f : files)
        before.insert(f, test::read_file(f));
    auto r = run_cli(QStringList{"from-filename", "--dry-run"} + files);
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, expected_plan);
    for (const QString& f : files)
        EXPECT_EQ(test::read_file(f), before.value(f)) << f.toStdString();

    r = run_cli(QStringList{"from-filename"} + files);
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    QString done = expected_plan;
    done.replace(QStringLiteral("would set title \"No Limit\""), QStringLiteral("set title \"No Limit\": gespeichert"));
    done.replace(QStringLiteral("would set artist \"50 Cent\", title \"In Da Club\""),
                 QStringLiteral("set artist \"50 Cent\", title \"In Da Club\": gespeichert"));
    EXPECT_EQ(r.out, done);
    EXPECT_EQ(test::read_file(tagged), before.value(tagged)) << "nothing to fill: not written at all";
    EXPECT_EQ(test::read_file(nothing), before.value(nothing));
    EXPECT_EQ(read_tags(tagged), artist_title("Right", "Tag"));
    EXPECT_EQ(read_tags(no_title), (TagRecord{{"artist", "2 Unlimited"}, {"title", "No Limit"}}));
    EXPECT_EQ(read_tags(empty), (TagRecord{{"artist", "50 Cent"}, {"title", "In Da Club"}, {"genre", "Hip-Hop"}}));

    // The writer's note reaches the line.
    const QString v24 = QDir(dir).filePath("Kai - Night.mp3");
    test::put_v24_tag_with_packed_lyrics(v24, {{"genre", "House"}});
    r = run_cli({"from-filename", v24});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, v24 + QStringLiteral(": set artist \"Kai\", title \"Night\": gespeichert") +
                         test::PACKED_LYRICS_NOTE + QLatin1Char('\n'));

    EXPECT_EQ(run_cli({"from-filename", "--force", tagged}).exit_code, 2);
    EXPECT_EQ(run_cli({"from-filename", "--dry-run"}).exit_code, 2);
}

TEST(CliRename, SeveralArtistsOfOtherProgramsStandApartInTheName)
{
    // The same two artists as each tagger keeps them: apart in Vorbis
    // comments, MP4 atoms and ID3v2.4 frames, joined by "/" in ID3v2.3.
    struct Case {
        const char* file;
        QList<QPair<QString, QStringList>> fields;
        int id3 = 4;
    };
    const Case cases[] = {
        {"1.flac", {{"ARTIST", {"Flac Artist 1", "Second Artist"}}, {"TITLE", {"Night Drive"}}}},
        {"2.ogg", {{"ARTIST", {"Земфира", "Мумий Тролль"}}, {"TITLE", {"Ночь"}}}},
        {"3.m4a", {{"©ART", {"Daft Punk", "Romanthony"}}, {"©nam", {"One More Time"}}}},
        {"4.mp3", {{"TPE1", {"Beyoncé", "Jay-Z"}}, {"TIT2", {"Déjà Vu"}}}},
        {"5.mp3", {{"TPE1", {"Âme", "Dixon"}}, {"TIT2", {"Rej"}}}, 3},
        {"6.aiff", {{"TPE1", {"Kölsch", "Gregor Tresher"}}, {"TIT2", {"Grey 🎧"}}}},
    };
    const QString dir = test::make_temp_dir(QStringLiteral("Several Ж"));
    QStringList files;
    for (const Case& c : cases) {
        files << test::other_program_file(
            dir, QString::fromLatin1(c.file),
            QJsonObject{{QStringLiteral("tags"), test::spec_tags(c.fields)}, {QStringLiteral("id3"), c.id3}});
        ASSERT_FALSE(files.back().isEmpty()) << c.file;
    }
    const auto r = run_cli(QStringList{"--lang", "en", "rename", "--pattern", kPattern} + files);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("✓ 6 renamed\n"))) << r.out.toStdString();
    EXPECT_EQ(names(dir), (QStringList{QString::fromUtf8("Beyoncé, Jay-Z - Déjà Vu.mp3"),
                                       QStringLiteral("Daft Punk, Romanthony - One More Time.m4a"),
                                       QStringLiteral("Flac Artist 1, Second Artist - Night Drive.flac"),
                                       QString::fromUtf8("Kölsch, Gregor Tresher - Grey 🎧.aiff"),
                                       QString::fromUtf8("Âme, Dixon - Rej.mp3"),
                                       QString::fromUtf8("Земфира, Мумий Тролль - Ночь.ogg")}));
}

TEST(CliRename, HelpAndWindowNameTheSeparatorOfSeveralValues)
{
    // The separator the names get, as the command's help and the window's
    // hint on the pattern say it, in every language.
    const QString shown = QStringLiteral("A") + RENAME_VALUE_SEPARATOR + QStringLiteral("B");
    const auto help = run_cli({"rename", "--help"});
    ASSERT_EQ(help.exit_code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("\"A/B\"")) && help.out.contains('"' + shown + '"'))
        << help.out.toStdString();
    for (const QString& lang : LANGUAGES()) {
        const QString hint = catalogue_table(lang).value(QStringLiteral("batch_rename_several"));
        EXPECT_TRUE(hint.contains(QStringLiteral("A/B")) && hint.contains(shown)) << hint.toStdString();
    }
    EXPECT_EQ(rename_name(kPattern, {{"artist", "A/B"}, {"title", "T"}}), shown + QStringLiteral(" - T"));
}

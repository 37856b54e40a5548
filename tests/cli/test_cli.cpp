#include "support/editor_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using selvane::test::run_cli;
namespace test = selvane::test;

TEST(Cli, VersionAndHelp)
{
    const auto version = run_cli({QStringLiteral("--version")});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, QStringLiteral("1.0.0\n"));

    const auto help = run_cli({QStringLiteral("--help")});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("Usage: selvane-cli"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--lang CODE")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("settings")));
}

TEST(Cli, UsageErrorsExitTwoWithOneLine)
{
    struct Case {
        QStringList args;
        const char* mentions;
    };
    const Case cases[] = {
        {{QStringLiteral("--frobnicate")}, "--frobnicate"},
        {{}, "no command"},
        {{QStringLiteral("nonsense")}, "nonsense"},
        {{QStringLiteral("--lang")}, "--lang"},
        {{QStringLiteral("--lang"), QStringLiteral("fr"), QStringLiteral("settings")}, "fr"},
        {{QStringLiteral("settings"), QStringLiteral("extra")}, "settings"},
        {{QStringLiteral("lang"), QStringLiteral("xx")}, "xx"},
    };
    for (const Case& c : cases) {
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.mentions))) << r.err.toStdString();
    }
}

TEST(Cli, SettingsShowOverridesAndHideSecrets)
{
    const auto r = run_cli({QStringLiteral("settings")},
                           {QStringLiteral("SELVANE_MUSICBRAINZ_URL=http://127.0.0.1:9/"),
                            QStringLiteral("SELVANE_DISCOGS_CONSUMER_SECRET=topsecretvalue")});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("MUSICBRAINZ_URL=http://127.0.0.1:9\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("DISCOGS_CONSUMER_SECRET=(set)\n")));
    EXPECT_FALSE(r.out.contains(QStringLiteral("topsecretvalue")));
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 19);
}

TEST(Cli, LangStoresAndReadsTheLanguage)
{
    const QString file = selvane::test::home_dir() + QStringLiteral("/.selvane_config.json");
    QFile::remove(file);
    EXPECT_EQ(run_cli({QStringLiteral("lang")}).out, QStringLiteral("de\n"));
    EXPECT_EQ(run_cli({QStringLiteral("lang"), QStringLiteral("pl")}).exit_code, 0);
    EXPECT_EQ(run_cli({QStringLiteral("lang")}).out, QStringLiteral("pl\n"));
    // A global --lang applies to one run and is not stored.
    EXPECT_EQ(run_cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("lang")}).out, QStringLiteral("en\n"));
    EXPECT_EQ(run_cli({QStringLiteral("lang")}).out, QStringLiteral("pl\n"));
    QFile::remove(file);
}

TEST(Cli, LangThatCannotBeStoredExitsOne)
{
    // The settings path is taken by a folder, so no file can be written there.
    const QString home = selvane::test::make_temp_dir(QStringLiteral("home"));
    ASSERT_TRUE(QDir(home).mkdir(QStringLiteral(".selvane_config.json")));
    const auto r = run_cli({QStringLiteral("lang"), QStringLiteral("en")}, {QStringLiteral("HOME=") + home});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(home + QStringLiteral("/.selvane_config.json"))) << r.err.toStdString();
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".selvane_config.json")});
}

TEST(Cli, EveryCommandTakesAFolderForItsAudioFiles)
{
    // A crate as DJs name them, with one tagged track and one that is not audio.
    const QString crate = QDir(test::make_temp_dir()).filePath(QStringLiteral("Crate Ж «Late» 🎧"));
    QDir().mkpath(crate);
    test::tagged_mp3(crate, QStringLiteral("Zoë – Intro.mp3"),
                     {{QStringLiteral("artist"), QStringLiteral("Zoë")}, {QStringLiteral("title"), QStringLiteral("Intro")},
                      {QStringLiteral("genre"), QStringLiteral("house")}});
    test::write_file(QDir(crate).filePath(QStringLiteral("notes.txt")), "not a track");
    const QString out = test::make_temp_dir();
    struct Case {
        QStringList args;
        QString shows; // what the output must hold for the track in the folder
    };
    const Case cases[] = {
        {{"tags", "show", crate}, QStringLiteral("\"title\":\"Intro\"")},
        {{"tags", "set", crate, "publisher=Label Ж"}, QStringLiteral("Zoë – Intro.mp3: saved")},
        {{"from-filename", "--dry-run", crate}, QStringLiteral("Zoë – Intro.mp3: left as it was")},
        {{"info", crate}, QStringLiteral("Zoë – Intro.mp3\tMP3")},
        {{"harmonic", crate}, QStringLiteral("Zoë – Intro.mp3")},
        {{"rename", "--dry-run", "--pattern", "{title}", crate}, QStringLiteral("→  Intro.mp3")},
        {{"autosort", "--dry-run", "--to", out, crate}, QStringLiteral("Zoë – Intro.mp3")},
        {{"csv", "export", QDir(out).filePath("crate.csv"), crate}, QStringLiteral("1 track(s)")},
        {{"export", "m3u", QDir(out).filePath("crate.m3u"), crate}, QStringLiteral("1 track(s)")},
        {{"genres", crate}, QStringLiteral("All genre tags are already consistent.")},
    };
    for (const Case& c : cases) {
        const auto r = run_cli(QStringList{"--lang", "en"} + c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.shows)) << c.args.join(' ').toStdString() << "\n" << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("notes.txt"))) << c.args.join(' ').toStdString();
    }
}

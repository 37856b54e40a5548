// selvane-cli info prints the File Info table.

#include "support/audio_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sndfile.h>

using namespace selvane;

TEST(CmdInfo, HeaderThenOneRowPerFileInLoadOrder)
{
    const QString dir = test::make_temp_dir(QStringLiteral("cli-info"));
    const QString folder = dir + QString::fromUtf8("/Sets: “Früh”");
    QDir().mkpath(folder);
    test::tagged_mp3(folder, QString::fromUtf8("b Ночь 🎧.mp3"), {{"bpm", "124"}, {"key", "8A"}});
    test::tagged_mp3(folder, QStringLiteral("A.MP3"), {});
    test::write_file(folder + "/notes.txt", "x");
    const QString wav = dir + QString::fromUtf8("/Niño’s \"Edit\".wav");
    test::write_sound(wav, test::silence(1.0, 48000, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    const test::CliRun run = test::run_cli({"--lang", "en", "info", wav, folder});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Filename\tFormat\tSample Rate\tBit Depth\tChannels\tDuration\tSize\tBPM\tKey\tkbps");
    EXPECT_EQ(lines[1].section('\t', 0, 5), QString::fromUtf8("Niño’s \"Edit\".wav\tWAV\t48 kHz\t24 bit\t1\t0:01"));
    EXPECT_EQ(lines[2].section('\t', 0, 0), "A.MP3");
    EXPECT_EQ(lines[3].section('\t', 0, 0), QString::fromUtf8("b Ночь 🎧.mp3"));
    EXPECT_EQ(lines[3].section('\t', 7, 9), "124\t8A\t128 kbps");
    for (const QString& line : lines)
        EXPECT_EQ(line.count('\t'), 9) << line.toStdString();
}

TEST(CmdInfo, MissingPathsAndUsage)
{
    const QString dir = test::make_temp_dir(QStringLiteral("cli-info-missing"));
    const QString mp3 = test::tagged_mp3(dir, QStringLiteral("x.mp3"), {});
    const test::CliRun run = test::run_cli({"info", dir + "/gone.mp3", mp3});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.contains("gone.mp3"));
    EXPECT_EQ(run.out.split('\n', Qt::SkipEmptyParts).size(), 2);
    EXPECT_EQ(test::run_cli({"info"}).exit_code, 2);
}

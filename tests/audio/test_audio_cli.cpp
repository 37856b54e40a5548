#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sndfile.h>

using selvane::test::make_temp_dir;
using selvane::test::run_cli;

namespace {

QString at(const QString& d, const char* name)
{
    return d + QLatin1Char('/') + QString::fromUtf8(name);
}

// A folder with two lossless files, an MP3, a broken WAV and a text file.
QString music_folder()
{
    const QString dir = make_temp_dir(QStringLiteral("music"));
    selvane::test::write_sound(at(dir, "b.wav"), selvane::test::sine(3.0, 0.05), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    selvane::test::write_sound(at(dir, "a.flac"), selvane::test::sine(3.0, 0.1), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    selvane::test::ffmpeg(
        {QStringLiteral("-i"), at(dir, "b.wav"), QStringLiteral("-b:a"), QStringLiteral("128k"), at(dir, "c.mp3")});
    selvane::test::write_file(at(dir, "notes.txt"), "not audio");
    return dir;
}

} // namespace

TEST(AudioCli, AnalyseAFolderInTheChosenLanguage)
{
    const QString dir = music_folder();
    const auto r = run_cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("analyse"),
                            QStringLiteral("--target"), QStringLiteral("-16,5"), dir});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 8) << r.out.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8("LUFS Analysis — 3 file(s)  ·  Target: -16.5 LUFS / -1.0 dBTP"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("[1/3]   [ANALYSE] a.flac:  "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("[2/3]   [ANALYSE] b.wav:  "))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("[3/3]   [ANALYSE] c.mp3:  "))) << lines[4].toStdString();
    EXPECT_EQ(lines[6], QStringLiteral("Done — 3 file(s) analysed  (no files modified)"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 4);
}

TEST(AudioCli, NormalizeReportsFailedFilesAndExitsOne)
{
    const QString dir = music_folder();
    selvane::test::write_file(at(dir, "broken.wav"), "RIFF....");
    const QString out = make_temp_dir(QStringLiteral("out")) + QStringLiteral("/new/deeper");
    const auto r =
        run_cli({QStringLiteral("--lang"), QStringLiteral("de"), QStringLiteral("normalize"), QStringLiteral("--out"),
                 out, QStringLiteral("--ceiling=-2"), dir, at(dir, "missing.flac")});
    EXPECT_EQ(r.exit_code, 1);
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 10) << r.out.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8("Normalisierung — 5 Datei(en)  ·  -14.0 LUFS / -2.0 dBTP"));
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("[1/5]   [OK] a.flac — "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QString::fromUtf8("[2/5]   [OK] b.wav — "))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QString::fromUtf8("[3/5]   [FEHLER] broken.wav: "))) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].startsWith(QString::fromUtf8("[4/5]   [OK] c.mp3 — "))) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].startsWith(QString::fromUtf8("[5/5]   [FEHLER] missing.flac: "))) << lines[6].toStdString();
    EXPECT_EQ(lines[8], QString::fromUtf8("Fertig — 5 Datei(en) → '%1'").arg(out));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.flac", "b.wav", "c.mp3"}));
}

TEST(AudioCli, ConvertAFolderAndWithoutFfmpeg)
{
    const QString dir = music_folder();
    const QString out = make_temp_dir(QStringLiteral("conv"));
    const auto r = run_cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("convert"),
                            QStringLiteral("--out"), out, QStringLiteral("--format"), QStringLiteral("wav"), dir});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QString::fromUtf8("Convert → WAV (PCM 16-bit) — 3 file(s)\n\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("[1/3]   [OK] a.flac → a.wav  (PCM 16-bit)\n")));
    // b.wav and c.mp3 both become b.wav / c.wav.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.wav", "b.wav", "c.wav"}));

    const QString empty = make_temp_dir(QStringLiteral("nopath"));
    const auto none = run_cli({QStringLiteral("convert"), QStringLiteral("--out"), out, QStringLiteral("--format"),
                               QStringLiteral("MP3"), dir},
                              {QStringLiteral("PATH=") + empty});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("ffmpeg nicht gefunden"))) << none.err.toStdString();

    const auto analyse =
        run_cli({QStringLiteral("analyse"), at(dir, "c.mp3"), at(dir, "b.wav")}, {QStringLiteral("PATH=") + empty});
    EXPECT_EQ(analyse.exit_code, 1);
    EXPECT_TRUE(analyse.out.contains(QStringLiteral("[1/2]   [FEHLER] c.mp3: ffmpeg nicht gefunden\n")));
    EXPECT_TRUE(analyse.out.contains(QStringLiteral("[2/2]   [ANALYSE] b.wav:  ")));
}

TEST(AudioCli, BadArgumentsAreUsageErrors)
{
    const QString f = QStringLiteral("x.wav");
    const QString o = QStringLiteral("--out=/tmp/never-created-by-selvane");
    const QList<QStringList> cases = {
        {QStringLiteral("analyse"), QStringLiteral("--target"), QStringLiteral("loud"), f},
        {QStringLiteral("analyse"), QStringLiteral("--ceiling=inf"), f},
        {QStringLiteral("analyse")},
        {QStringLiteral("analyse"), QStringLiteral("--frobnicate"), f},
        {QStringLiteral("normalize"), f},
        {QStringLiteral("normalize"), o, QStringLiteral("--target=-14,5,0"), f},
        {QStringLiteral("convert"), o, f},
        {QStringLiteral("convert"), o, QStringLiteral("--format=OGG"), f},
        {QStringLiteral("convert"), o, QStringLiteral("--format=MP3"), QStringLiteral("--bitrate=100"), f},
        {QStringLiteral("convert"), o, QStringLiteral("--format"), QStringLiteral("MP3"), QStringLiteral("--bitrate")},
    };
    for (const QStringList& args : cases) {
        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/never-created-by-selvane")));
}

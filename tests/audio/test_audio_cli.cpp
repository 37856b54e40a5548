#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <clocale>
#include <string>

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
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("[1/3]   [ANALYSIS] a.flac:  "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("[2/3]   [ANALYSIS] b.wav:  "))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("[3/3]   [ANALYSIS] c.mp3:  "))) << lines[4].toStdString();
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
    // The two failed files are counted as errors, never as done.
    EXPECT_EQ(lines[8], QString::fromUtf8("Fertig — 3 Datei(en) → '%1', 2 Fehler").arg(out));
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
        // Levels that can only clip, or that nothing measured can reach.
        {QStringLiteral("analyse"), QStringLiteral("--target=0.1"), f},
        {QStringLiteral("analyse"), QStringLiteral("--target"), QStringLiteral("-70,5"), f},
        {QStringLiteral("normalize"), o, QStringLiteral("--ceiling=0.5"), f},
        {QStringLiteral("normalize"), o, QStringLiteral("--ceiling=-1000"), f},
        {QStringLiteral("analyse"), QStringLiteral("--ceiling"), QStringLiteral("-30,5"), f},
        {QStringLiteral("normalize"), o, QStringLiteral("--target=3"), QStringLiteral("--ceiling=-1"), f},
    };
    for (const QStringList& args : cases) {
        const auto r = run_cli(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/never-created-by-selvane")));
}

TEST(AudioCli, LevelsAtTheLimitsAreAccepted)
{
    const QString dir = music_folder();
    const auto r = run_cli(
        {QStringLiteral("analyse"), QStringLiteral("--target=-70"), QStringLiteral("--ceiling=0"), at(dir, "b.wav")});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    const auto top = run_cli({QStringLiteral("analyse"), QStringLiteral("--target=0"), at(dir, "b.wav")});
    EXPECT_EQ(top.exit_code, 0) << top.err.toStdString();
    const auto floor = run_cli({QStringLiteral("analyse"), QStringLiteral("--ceiling=-30"), at(dir, "b.wav")});
    EXPECT_EQ(floor.exit_code, 0) << floor.err.toStdString();
}

TEST(AudioCli, NumbersKeepTheDecimalPointUnderAGermanLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool available = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::setlocale(LC_ALL, previous.c_str());
    if (!available)
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps generates it)";

    const QString dir = music_folder();
    const QString out = make_temp_dir(QStringLiteral("out"));
    const QStringList german = {QStringLiteral("LC_ALL=de_DE.UTF-8"), QStringLiteral("LANG=de_DE.UTF-8")};
    const auto analyse = run_cli({QStringLiteral("--lang"), QStringLiteral("de"), QStringLiteral("analyse"),
                                  QStringLiteral("--target=-16,5"), dir},
                                 german);
    const auto normalize = run_cli(
        {QStringLiteral("normalize"), QStringLiteral("--out"), out, at(dir, "a.flac"), at(dir, "c.mp3")}, german);
    EXPECT_EQ(analyse.exit_code, 0) << analyse.err.toStdString();
    EXPECT_EQ(normalize.exit_code, 0) << normalize.err.toStdString();
    const QRegularExpression comma(QStringLiteral(R"(\d,\d)"));
    const QRegularExpression level(QStringLiteral(R"( -\d+\.\d LUFS)"));
    for (const QString& text : {analyse.out, normalize.out}) {
        EXPECT_FALSE(comma.match(text).hasMatch()) << text.toStdString();
        EXPECT_TRUE(level.match(text).hasMatch()) << text.toStdString();
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Gain nötig: \+\d+\.\d dB)")).match(analyse.out).hasMatch())
        << analyse.out.toStdString();
    EXPECT_TRUE(analyse.out.startsWith(QString::fromUtf8("LUFS-Analyse — 3 Datei(en)  ·  Ziel: -16.5 LUFS")))
        << analyse.out.toStdString();
}

TEST(AudioCli, TwoSourcesForOneOutputFailTheSecond)
{
    const QString dir = make_temp_dir(QStringLiteral("clash"));
    // The same stem in two formats; the FLAC is the shorter one and comes
    // first in the folder's order.
    selvane::test::write_sound(at(dir, "Night - Track.flac"), selvane::test::sine(1.0, 0.1),
                               SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    selvane::test::write_sound(at(dir, "Night - Track.wav"), selvane::test::sine(3.0, 0.1),
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    selvane::test::write_sound(at(dir, "Intro \"Theme\".wav"), selvane::test::sine(1.0, 0.1),
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString out = make_temp_dir(QStringLiteral("mp3"));
    const auto r = run_cli({QStringLiteral("convert"), QStringLiteral("--out"), out, QStringLiteral("--format=MP3"),
                            QStringLiteral("--bitrate=128"), dir});
    EXPECT_EQ(r.exit_code, 1);
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5) << r.out.toStdString();
    EXPECT_EQ(lines[2], QString::fromUtf8("[1/3]   [OK] Intro \"Theme\".wav → Intro \"Theme\".mp3  (128 kbps)"));
    EXPECT_EQ(lines[3], QString::fromUtf8("[2/3]   [OK] Night - Track.flac → Night - Track.mp3  (128 kbps)"));
    EXPECT_EQ(lines[4],
              QString::fromUtf8("[3/3]   [FEHLER] Night - Track.wav: Namenskonflikt — Night - Track.mp3 wurde "
                                "in diesem Lauf schon aus %1 geschrieben")
                  .arg(at(dir, "Night - Track.flac")));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // The MP3 is the FLAC's second, not the WAV's three.
    const std::vector<float> decoded = selvane::test::ffmpeg_decode_f32(at(out, "Night - Track.mp3"));
    EXPECT_LT(decoded.size(), 2u * 44100u * 2u);
}

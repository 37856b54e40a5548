#include "audio/loudness.h"
#include "audio/params.h"
#include "audio/probe.h"
#include "audio/source_scan.h"
#include "audio/tools.h"

#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sndfile.h>

using namespace selvane;
using selvane::test::make_temp_dir;

TEST(Probe, FactsComeFromTheFirstAudioStreamLineOnly)
{
    struct Case {
        const char* text;
        int rate, channels, bitrate;
    };
    const Case cases[] = {
        // A title and a path that speak of mono and 432 Hz do not count.
        {"Input #0, mp3, from '/music/mono mixes/a 432 Hz.mp3':\n  Metadata:\n    title           : mono 432 Hz 64 "
         "kb/s\n"
         "  Duration: 00:03:00.00, start: 0.025057, bitrate: 320 kb/s\n"
         "  Stream #0:0: Audio: mp3, 48000 Hz, stereo, fltp, 320 kb/s\n"
         "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p(pc), 500x500, 90k tbr (attached pic)\n",
         48000, 2, 320},
        {"  Stream #0:0(und): Audio: aac (LC) (mp4a / 0x6134706D), 22050 Hz, mono, fltp, 64 kb/s (default)\n"
         "  Stream #0:1: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s\n",
         22050, 1, 64},
        // Facts the line lacks keep their defaults; more than two channels become two.
        {"  Stream #0:0: Audio: flac, 96000 Hz, 5.1, s32 (24 bit)\n", 96000, 2, 192},
        {"  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), mono_ish\n", 44100, 2, 192},
        {"  Stream #0:1: Video: png\n  title: 8000 Hz mono\n", 44100, 2, 192},
        {"", 44100, 2, 192},
        // Opus and Vorbis name no bitrate on the stream line: the input's
        // overall figure stands in; the stream's own figure wins where given.
        {"Input #0, ogg, from 'file:/m/a.opus':\n  Duration: 00:04:00.00, start: 0.000000, bitrate: 66 kb/s\n"
         "  Stream #0:0: Audio: opus, 48000 Hz, stereo, fltp\n",
         48000, 2, 66},
        {"  Duration: 00:01:00.00, start: 0.000000, bitrate: 1411 kb/s\n"
         "  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 256 kb/s\n",
         44100, 2, 256},
        {"    comment         : bitrate: 999 kb/s\n  Duration: 00:01:00.00, start: 0.000000, bitrate: N/A\n"
         "  Stream #0:0: Audio: vorbis, 44100 Hz, mono, fltp\n",
         44100, 1, 192},
    };
    for (const Case& c : cases) {
        const StreamFacts f = parse_probe_text(QString::fromUtf8(c.text));
        EXPECT_EQ(f.rate, c.rate) << c.text;
        EXPECT_EQ(f.channels, c.channels) << c.text;
        EXPECT_EQ(f.bitrate, c.bitrate) << c.text;
    }
}

TEST(Probe, RealFileWithMisleadingNameAndTags)
{
    const QString dir = make_temp_dir(QStringLiteral("mono folder"));
    const QString wav = dir + QStringLiteral("/src.wav");
    test::write_sound(wav, test::sine(1.0, 0.3, 48000, 2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString mp3 = dir + QStringLiteral("/mono 432 Hz.mp3");
    test::ffmpeg({QStringLiteral("-i"), wav, QStringLiteral("-metadata"), QStringLiteral("title=mono at 432 Hz"),
                  QStringLiteral("-b:a"), QStringLiteral("96k"), mp3});
    const StreamFacts f = probe_stream(QStringLiteral("ffmpeg"), mp3);
    EXPECT_EQ(f.rate, 48000);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bitrate, 96);
}

TEST(Probe, OpusTakesTheInputBitrate)
{
    const QString dir = make_temp_dir(QString::fromUtf8("opus Ёж"));
    const QString wav = dir + QStringLiteral("/src.wav");
    test::write_sound(wav, test::sine(4.0, 0.3, 48000, 2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString opus = dir + QLatin1Char('/') + test::dj_names()[0] + QStringLiteral(".opus");
    try {
        test::ffmpeg({QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("libopus"),
                      QStringLiteral("-vbr"), QStringLiteral("off"), QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("file:") + opus});
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "this ffmpeg cannot encode Opus: " << e.what();
    }
    const StreamFacts f = probe_stream(QStringLiteral("ffmpeg"), opus);
    EXPECT_EQ(f.rate, 48000);
    EXPECT_GE(f.bitrate, 60);
    EXPECT_LE(f.bitrate, 72);
}

TEST(Params, LevelsAcceptADecimalComma)
{
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"-14.0", -14.0},        {"-14,5", -14.5},
        {"  -9,25 ", -9.25},     {"+3", 3.0},
        {"-.5", -0.5},           {"1e1", 10.0},
        {"-1.", -1.0},           {"", std::nullopt},
        {"abc", std::nullopt},   {"-14,5,1", std::nullopt},
        {"inf", std::nullopt},   {"nan", std::nullopt},
        {"1e999", std::nullopt}, {"- 3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_level(QString::fromUtf8(text)), expected) << text;
}

TEST(FileNames, SuffixAndStemFollowTheLastDot)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a.wav", ".wav", "a"}, {"a.b.FLAC", ".FLAC", "a.b"}, {".wav", "", ".wav"}, {"noext", "", "noext"},
        {"x.", "", "x."},
    };
    for (const auto& [name, suffix, stem] : cases) {
        EXPECT_EQ(file_suffix(QString::fromUtf8(name)), QString::fromUtf8(suffix)) << name;
        EXPECT_EQ(file_stem(QString::fromUtf8(name)), QString::fromUtf8(stem)) << name;
    }
}

TEST(FolderScan, NormalisationAndConversionPickTheirExtensions)
{
    const QString dir = make_temp_dir(QStringLiteral("scan"));
    for (const char* name : {"b.wav", "a.mp3", ".hidden.flac", "c.aif", "d.wma", "e.txt", "F.WAV", "g.aiff", "h.opus"})
        test::write_file(dir + QLatin1Char('/') + QString::fromUtf8(name), "x");
    QDir(dir).mkdir(QStringLiteral("sub.wav"));
    test::write_file(dir + QStringLiteral("/sub.wav/inner.wav"), "x");

    auto names = [](const QStringList& paths) {
        QStringList out;
        for (const QString& p : paths)
            out << QFileInfo(p).fileName();
        return out;
    };
    EXPECT_EQ(names(scan_norm_folder(dir, Qt::CaseSensitive)),
              (QStringList{".hidden.flac", "F.WAV", "a.mp3", "b.wav", "c.aif", "g.aiff", "h.opus"}));
    EXPECT_EQ(names(scan_norm_folder(dir, Qt::CaseInsensitive)),
              (QStringList{".hidden.flac", "a.mp3", "b.wav", "c.aif", "F.WAV", "g.aiff", "h.opus"}));
    // No ".aif" for the conversion page, but WMA; sorted by lower-case name.
    EXPECT_EQ(names(scan_conv_folder(dir, Qt::CaseInsensitive)),
              (QStringList{".hidden.flac", "a.mp3", "b.wav", "d.wma", "F.WAV", "g.aiff", "h.opus"}));
    EXPECT_EQ(scan_norm_folder(dir + QStringLiteral("/missing")), QStringList());
}

TEST(Constants, ExtensionLists)
{
    EXPECT_EQ(NORM_EXTS(), (QStringList{".aac", ".aif", ".aiff", ".flac", ".m4a", ".mp3", ".ogg", ".opus", ".wav"}));
}

#include "audio/convert.h"

#include "audio/tools.h"

#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sndfile.h>

using namespace selvane;
using selvane::test::make_temp_dir;

namespace {

class Convert : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_FFMPEG(QStringLiteral("/usr/bin/ffmpeg"));
        dir = make_temp_dir(QStringLiteral("conv"));
        out = make_temp_dir(QStringLiteral("conv-out"));
    }
    void TearDown() override { set_FFMPEG(QString()); }
    LogSink sink()
    {
        return [this](const QString& t) { lines << t; };
    }
    QString at(const QString& d, const char* name) { return d + QLatin1Char('/') + QString::fromUtf8(name); }

    QString dir, out;
    QStringList lines;
};

} // namespace

TEST_F(Convert, EachFormatWritesItsCodecUnderTheNewExtension)
{
    test::write_sound(at(dir, "deep.flac"), test::sine(2.0, 0.3, 48000, 2), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    struct Case {
        const char* fmt;
        int bitrate;
        const char* out_name;
        const char* line;
        const char* codec;
    };
    const Case cases[] = {
        {"MP3", 192, "deep.mp3", "  [OK] deep.flac → deep.mp3  (192 kbps)\n", "Audio: mp3"},
        {"WAV", 320, "deep.wav", "  [OK] deep.flac → deep.wav  (PCM 16-bit)\n", "Audio: pcm_s16le"},
        {"FLAC", 320, "deep.flac", "  [OK] deep.flac → deep.flac  (FLAC)\n", "Audio: flac"},
    };
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_EQ(convert_audio(at(dir, "deep.flac"), out, QString::fromUtf8(c.fmt), c.bitrate, sink()),
                  FileOutcome::Done);
        EXPECT_EQ(lines, QStringList{QString::fromUtf8(c.line)});
        EXPECT_TRUE(test::ffmpeg_describe(at(out, c.out_name)).contains(QString::fromUtf8(c.codec))) << c.fmt;
    }
    EXPECT_TRUE(test::ffmpeg_describe(at(out, "deep.mp3")).contains(QStringLiteral("192 kb/s")));
    // 24-bit in, 16-bit PCM out.
    const test::SoundInfo wav = test::read_sound(at(out, "deep.wav"));
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav.rate, 48000);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(Convert, CoverNeverReachesTheOutput)
{
    test::write_sound(at(dir, "in.wav"), test::sine(1.0, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=blue:s=32x32:d=1"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                  at(dir, "cover.png")});
    test::ffmpeg({QStringLiteral("-i"), at(dir, "in.wav"), QStringLiteral("-i"), at(dir, "cover.png"),
                  QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                  QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"), at(dir, "c.mp3")});
    EXPECT_EQ(convert_audio(at(dir, "c.mp3"), out, QStringLiteral("FLAC"), 320, sink()), FileOutcome::Done);
    EXPECT_FALSE(test::ffmpeg_describe(at(out, "c.flac")).contains(QStringLiteral("Video:")));
}

TEST_F(Convert, FailureLeavesNothingAndSameNameReplacesTheSourceWhole)
{
    test::write_file(at(dir, "broken.mp3"), "not audio");
    test::write_file(at(out, "broken.wav"), "older result");
    EXPECT_EQ(convert_audio(at(dir, "broken.mp3"), out, QStringLiteral("WAV"), 320, sink()), FileOutcome::Failed);
    EXPECT_EQ(lines, QStringList{QStringLiteral("  [FEHLER] broken.mp3: Konvertierung fehlgeschlagen\n")});
    EXPECT_EQ(test::read_file(at(out, "broken.wav")), QByteArray("older result"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("broken.wav")});

    // MP3 to MP3 into its own folder: ffmpeg reads the source while writing
    // the temporary file, which then takes the source's place.
    test::write_sound(at(dir, "in.wav"), test::sine(2.0, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::ffmpeg(
        {QStringLiteral("-i"), at(dir, "in.wav"), QStringLiteral("-b:a"), QStringLiteral("320k"), at(dir, "same.mp3")});
    EXPECT_EQ(convert_audio(at(dir, "same.mp3"), dir, QStringLiteral("MP3"), 64, sink()), FileOutcome::Done);
    EXPECT_TRUE(test::ffmpeg_describe(at(dir, "same.mp3")).contains(QStringLiteral("64 kb/s")));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"broken.mp3", "in.wav", "same.mp3"}));
}

TEST_F(Convert, NoFfmpegRaises)
{
    set_FFMPEG(QString());
    test::write_sound(at(dir, "a.wav"), test::sine(1.0, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_THROW(convert_audio(at(dir, "a.wav"), out, QStringLiteral("MP3"), 320, sink()), ToolError);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

#include "audio/convert.h"

#include "audio/tools.h"
#include "tags/tag_file.h"

#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sndfile.h>
#include <taglib/flacfile.h>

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

TEST_F(Convert, CoverReachesTheOutputAsItsPictureNeverAsAnEncodedStream)
{
    test::write_sound(at(dir, "in.wav"), test::sine(1.0, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=blue:s=32x32:d=1"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                  at(dir, "cover.png")});
    test::ffmpeg({QStringLiteral("-i"), at(dir, "in.wav"), QStringLiteral("-i"), at(dir, "cover.png"),
                  QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                  QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"), at(dir, "c.mp3")});
    EXPECT_EQ(convert_audio(at(dir, "c.mp3"), out, QStringLiteral("FLAC"), 320, sink()), FileOutcome::Done);
    TagLib::FLAC::File flac(QFile::encodeName(at(out, "c.flac")).constData(), false);
    ASSERT_EQ(flac.pictureList().size(), 1u);
    const TagLib::ByteVector data = flac.pictureList().front()->data();
    EXPECT_EQ(Cover(QByteArray(data.data(), int(data.size()))), read_cover(at(dir, "c.mp3")));
    // The picture is a metadata block: ffmpeg sees it only as the attached picture.
    const QString described = test::ffmpeg_describe(at(out, "c.flac"));
    EXPECT_EQ(described.count(QStringLiteral("Video:")), 1) << described.toStdString();
    EXPECT_TRUE(described.contains(QStringLiteral("(attached pic)"))) << described.toStdString();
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

TEST_F(Convert, FullDiskFailsAndLeavesNothing)
{
    test::SmallDisk disk(300);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason().toStdString();
    test::write_sound(at(dir, "long.flac"), test::sine(12.0, 0.3), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    test::write_file(at(disk.path(), "long.mp3"), "older result");
    for (const char* fmt : {"WAV", "MP3"}) {
        SCOPED_TRACE(fmt);
        lines.clear();
        EXPECT_EQ(convert_audio(at(dir, "long.flac"), disk.path(), QString::fromUtf8(fmt), 320, sink()),
                  FileOutcome::Failed);
        EXPECT_EQ(lines, QStringList{QString::fromUtf8("  [FEHLER] long.flac: Konvertierung fehlgeschlagen — "
                                                       "Schreibfehler: No space left on device\n")});
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("long.mp3")});
        EXPECT_EQ(test::read_file(at(disk.path(), "long.mp3")), QByteArray("older result"));
    }
}

TEST_F(Convert, ConversionExitingZeroIsCheckedBeforeAnythingIsReplaced)
{
    test::write_sound(at(dir, "in.flac"), test::sine(8.0, 0.3), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    test::write_file(at(out, "in.mp3"), "older result");
    const QString tools = make_temp_dir(QStringLiteral("fake"));
    for (const test::SilentFault& fault : test::silent_faults()) {
        SCOPED_TRACE(fault.command.toStdString());
        lines.clear();
        // The conversion is the run with "-vn"; the check of its result is real.
        set_FFMPEG(test::fake_ffmpeg_after(tools, QStringLiteral("-vn"), fault.command));
        EXPECT_EQ(convert_audio(at(dir, "in.flac"), out, QStringLiteral("MP3"), 128, sink()), FileOutcome::Failed);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  [FEHLER] in.flac: Konvertierung fehlgeschlagen") + fault.cause))
            << lines[0].toStdString();
        EXPECT_EQ(test::read_file(at(out, "in.mp3")), QByteArray("older result"));
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("in.mp3")});
    }
}

TEST_F(Convert, NamesWithColonsAndAnyScriptGivenRelative)
{
    const QString here = make_temp_dir(QString::fromUtf8("Sets Ёж 🎛"));
    const test::WorkingDir cwd(here);
    const QString target = QString::fromUtf8("Konvertiert – ✓");
    ASSERT_TRUE(QDir().mkdir(target));
    for (const QString& stem : test::dj_names()) {
        SCOPED_TRACE(stem.toStdString());
        test::write_sound(stem + QStringLiteral(".flac"), test::sine(2.0, 0.3), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        for (const char* fmt : {"MP3", "WAV"}) {
            lines.clear();
            const QString fmt_name = QString::fromUtf8(fmt);
            const QString out_name = stem + conv_extension(fmt_name);
            EXPECT_EQ(convert_audio(stem + QStringLiteral(".flac"), target, fmt_name, 128, sink()),
                      FileOutcome::Done);
            EXPECT_EQ(lines, QStringList{QStringLiteral("  [OK] %1.flac → %2  (%3)\n")
                                             .arg(stem, out_name, conv_info(fmt_name, 128))});
            EXPECT_NEAR(static_cast<double>(test::ffmpeg_decode_f32(QStringLiteral("file:") +
                                                                     QDir(target).filePath(out_name))
                                                .size()),
                        2.0 * 44100 * 2, 44100 * 0.2);
        }
    }
}

#include "audio/normalize.h"

#include "audio/pcm_stream.h"
#include "audio/tools.h"
#include "tags/tag_file.h"

#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace selvane;
using selvane::test::make_temp_dir;

namespace {

class Normalize : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_FFMPEG(QStringLiteral("/usr/bin/ffmpeg"));
        src = make_temp_dir(QStringLiteral("src"));
        dst = make_temp_dir(QStringLiteral("dst"));
    }
    void TearDown() override { set_FFMPEG(QString()); }

    LogSink sink()
    {
        return [this](const QString& text) { lines << text; };
    }
    QString at(const QString& dir, const char* name) { return dir + QLatin1Char('/') + QString::fromUtf8(name); }

    QString src, dst;
    QStringList lines;
};

double loudness_of(const QString& path)
{
    const test::SoundInfo s = test::read_sound(path);
    LoudnessMeter meter(s.channels, s.rate);
    meter.add(s.signal.samples.data(), s.signal.samples.size() / static_cast<std::size_t>(s.channels));
    return meter.integrated();
}

double loudness_of_decoded(const QString& path, int channels, int rate)
{
    const std::vector<float> f = test::ffmpeg_decode_f32(path);
    const std::vector<double> d(f.begin(), f.end());
    LoudnessMeter meter(channels, rate);
    meter.add(d.data(), d.size() / static_cast<std::size_t>(channels));
    return meter.integrated();
}

double peak_db(const std::vector<double>& samples)
{
    return 20 * std::log10(block_peak(samples.data(), samples.size()));
}

// No temporary file is left beside the results.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST_F(Normalize, SilenceIsSkippedAndWritesNothing)
{
    test::write_sound(at(src, "s.wav"), test::silence(3.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(normalize_audio(at(src, "s.wav"), dst, sink()), FileOutcome::Skipped);
    EXPECT_EQ(lines, QStringList{QString::fromUtf8("  [SKIP] s.wav — Stille oder nicht messbare Lautstärke\n")});
    EXPECT_EQ(entries(dst), QStringList());
}

TEST_F(Normalize, LosslessKeepsRateAndChannelsAndWrites16Bit)
{
    struct Case {
        const char* name;
        int format, rate, channels, out_format;
    };
    const Case cases[] = {
        {"hi.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"f.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 48000, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"CAPS.WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        lines.clear();
        test::write_sound(at(src, c.name), test::sine(4.0, 0.05, c.rate, c.channels), c.format);
        EXPECT_EQ(normalize_audio(at(src, c.name), dst, sink()), FileOutcome::Done) << c.name;
        const test::SoundInfo out = test::read_sound(at(dst, c.name));
        EXPECT_EQ(out.format, c.out_format) << c.name;
        EXPECT_EQ(out.rate, c.rate) << c.name;
        EXPECT_EQ(out.channels, c.channels) << c.name;
        EXPECT_NEAR(loudness_of(at(dst, c.name)), -14.0, 0.05) << c.name;
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  [OK] %1 — ").arg(QString::fromUtf8(c.name))))
            << lines[0].toStdString();
    }
}

TEST_F(Normalize, PeakLimitedOutputSitsOnTheCeiling)
{
    // -20 LUFS with a spike whose gained peak would be -0.5 dBFS.
    test::Signal s = test::sine(6.0, 0.1);
    const QString path = at(src, "loud.wav");
    for (int round = 0; round < 3; ++round) {
        s.samples[2000] = s.samples[2001] = std::pow(10.0, -6.5 / 20);
        test::write_sound(path, s, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
        const double scale = std::pow(10.0, (-20.0 - loudness_of(path)) / 20);
        for (double& v : s.samples)
            v *= scale;
    }
    s.samples[2000] = s.samples[2001] = std::pow(10.0, -6.5 / 20);
    test::write_sound(path, s, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);

    EXPECT_EQ(normalize_audio(path, dst, sink(), -14.0, -1.0), FileOutcome::Done);
    const test::SoundInfo out = test::read_sound(at(dst, "loud.wav"));
    EXPECT_NEAR(peak_db(out.signal.samples), -1.0, 0.01);
    const double output = loudness_of(at(dst, "loud.wav"));
    EXPECT_NEAR(output, -14.5, 0.05);
    EXPECT_EQ(lines, QStringList{QString::fromUtf8("  [PEAK-LIMITED] loud.wav — Input: -20.0 LUFS, Output: %1 LUFS  "
                                                   "(Peak war -0.5 dBFS)\n")
                                     .arg(level_text(output))});
}

TEST_F(Normalize, PeakExactlyOnTheCeilingIsNotLimited)
{
    test::Signal s = test::sine(4.0, 0.5);
    s.samples[100] = 1.0;
    test::write_sound(at(src, "edge.wav"), s, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    const double level = loudness_of(at(src, "edge.wav"));
    // Target = own loudness: the gain is exactly 0 dB and the peak exactly 0 dBFS.
    EXPECT_EQ(normalize_audio(at(src, "edge.wav"), dst, sink(), level, 0.0), FileOutcome::Done);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("  [OK] edge.wav"))) << lines.value(0).toStdString();
    lines.clear();
    EXPECT_EQ(normalize_audio(at(src, "edge.wav"), dst, sink(), level, -0.01), FileOutcome::Done);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("  [PEAK-LIMITED] edge.wav"))) << lines.value(0).toStdString();
}

TEST_F(Normalize, StreamingGivesTheSameSamplesAndLinesAsTheWholeFile)
{
    // A float WAV is read twice; a 24-bit FLAC is decoded once and its
    // second pass replays the spooled samples.
    const std::pair<const char*, int> sources[] = {{"w.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                                                   {"f.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}};
    for (const auto& [file, format] : sources)
        for (double ceiling : {-1.0, -12.0}) { // not limited, limited
            SCOPED_TRACE(file);
            const QString name = QString::fromUtf8(file);
            test::Signal s = test::sine(50.0, 0.2, 44100, 2, 443.0); // several blocks long
            for (std::size_t i = 0; i < s.samples.size(); i += 7919)
                s.samples[i] *= 1.9;
            test::write_sound(at(src, file), s, format);
            lines.clear();
            normalize_audio(at(src, file), dst, sink(), -14.0, ceiling);

            const test::SoundInfo in = test::read_sound(at(src, file));
            QStringList whole_lines;
            const auto whole = _apply_lufs_gain({2, in.signal.samples}, 44100, name, -14.0, ceiling,
                                                [&](const QString& t) { whole_lines << t; });
            ASSERT_TRUE(whole);
            EXPECT_EQ(lines, whole_lines);
            test::Signal expected{44100, 2, whole->samples};
            test::write_sound(at(src, "expected.wav"), expected, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            const auto got = test::read_sound(at(dst, file)).signal.samples;
            const auto want = test::read_sound(at(src, "expected.wav")).signal.samples;
            ASSERT_EQ(got.size(), want.size());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < got.size(); ++i)
                differ += got[i] != want[i];
            EXPECT_EQ(differ, 0u) << ceiling;
        }
}

TEST_F(Normalize, ToolPathStreamsTheSameSamplesAsTheWholeFile)
{
    // WavPack holds 32-bit floats losslessly, so the tool path's output can be
    // compared sample by sample.
    const QString wav = at(src, "in.wav");
    test::write_sound(wav, test::sine(20.0, 0.3, 48000, 2, 331.0), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    test::ffmpeg({QStringLiteral("-i"), wav, QStringLiteral("-acodec"), QStringLiteral("wavpack"), at(src, "t.wv")});
    EXPECT_EQ(normalize_audio(at(src, "t.wv"), dst, sink(), -14.0, -20.0), FileOutcome::Done);

    const std::vector<float> decoded = test::ffmpeg_decode_f32(at(src, "t.wv"));
    QStringList whole_lines;
    const auto whole =
        _apply_lufs_gain({2, std::vector<double>(decoded.begin(), decoded.end())}, 48000, QStringLiteral("t.wv"), -14.0,
                         -20.0, [&](const QString& t) { whole_lines << t; });
    ASSERT_TRUE(whole);
    EXPECT_EQ(lines, whole_lines);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("  [PEAK-LIMITED] t.wv")));
    const std::vector<float> got = test::ffmpeg_decode_f32(at(dst, "t.wv"));
    ASSERT_EQ(got.size(), whole->samples.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], static_cast<float>(whole->samples[i])) << i;
}

TEST_F(Normalize, WmaGoesThroughTheToolUnderItsOwnName)
{
    test::write_sound(at(src, "in.wav"), test::sine(5.0, 0.05), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::ffmpeg({QStringLiteral("-i"), at(src, "in.wav"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                  at(src, "Track.WMA")});
    EXPECT_EQ(normalize_audio(at(src, "Track.WMA"), dst, sink()), FileOutcome::Done);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("  [OK] Track.WMA — "))) << lines.value(0).toStdString();
    EXPECT_TRUE(test::ffmpeg_describe(at(dst, "Track.WMA")).contains(QStringLiteral("Audio: wmav2")));
    EXPECT_NEAR(loudness_of_decoded(at(dst, "Track.WMA"), 2, 44100), -14.0, 0.3);
    EXPECT_EQ(entries(dst), QStringList{QStringLiteral("Track.WMA")});
}

TEST_F(Normalize, TaggedMp3KeepsItsTagsAndCoverAtItsCodecAndRate)
{
    test::write_sound(at(src, "in.wav"), test::sine(4.0, 0.05, 44100, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=red:s=64x64:d=1"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                  at(src, "cover.png")});
    test::ffmpeg({QStringLiteral("-i"), at(src, "in.wav"), QStringLiteral("-i"), at(src, "cover.png"),
                  QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                  QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"), QStringLiteral("-metadata"),
                  QStringLiteral("title=Secret Title"), QStringLiteral("-b:a"), QStringLiteral("64k"),
                  at(src, "tagged.mp3")});
    ASSERT_TRUE(test::ffmpeg_describe(at(src, "tagged.mp3")).contains(QStringLiteral("attached pic")));

    EXPECT_EQ(normalize_audio(at(src, "tagged.mp3"), dst, sink()), FileOutcome::Done);
    const QString out = test::ffmpeg_describe(at(dst, "tagged.mp3"));
    EXPECT_TRUE(out.contains(QStringLiteral("Secret Title"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("attached pic"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("44100 Hz, mono"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("64 kb/s"))) << out.toStdString();
    EXPECT_EQ(read_cover(at(dst, "tagged.mp3")), read_cover(at(src, "tagged.mp3")));
}

TEST_F(Normalize, MisleadingNameDoesNotChangeRateOrChannels)
{
    test::write_sound(at(src, "in.wav"), test::sine(3.0, 0.05, 48000, 2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString mp3 = at(src, "mono 432 Hz.mp3");
    test::ffmpeg({QStringLiteral("-i"), at(src, "in.wav"), QStringLiteral("-metadata"), QStringLiteral("artist=mono"),
                  QStringLiteral("-b:a"), QStringLiteral("128k"), mp3});
    EXPECT_EQ(normalize_audio(mp3, dst, sink()), FileOutcome::Done);
    EXPECT_TRUE(test::ffmpeg_describe(at(dst, "mono 432 Hz.mp3")).contains(QStringLiteral("48000 Hz, stereo")));
}

TEST_F(Normalize, WithoutFfmpegOnlyTheLosslessFilesWork)
{
    set_FFMPEG(QString());
    for (const char* name : {"a.WAV", "b.flac", "c.aif"})
        test::write_sound(at(src, name), test::sine(2.0, 0.1),
                          QString::fromUtf8(name).endsWith(QStringLiteral("flac"))
                              ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                              : (QString::fromUtf8(name).endsWith(QStringLiteral("aif"))
                                     ? SF_FORMAT_AIFF | SF_FORMAT_PCM_16
                                     : SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    test::write_file(at(src, "d.mp3"), "whatever");
    for (const char* name : {"a.WAV", "b.flac", "c.aif"})
        EXPECT_EQ(normalize_audio(at(src, name), dst, sink()), FileOutcome::Done) << name;
    EXPECT_EQ(normalize_audio(at(src, "d.mp3"), dst, sink()), FileOutcome::Failed);
    EXPECT_EQ(lines.last(), QStringLiteral("  [FEHLER] d.mp3: ffmpeg nicht gefunden\n"));

    lines.clear();
    EXPECT_EQ(analyse_lufs(at(src, "a.WAV"), sink()), FileOutcome::Done);
    EXPECT_EQ(analyse_lufs(at(src, "b.flac"), sink()), FileOutcome::Failed);
    EXPECT_EQ(analyse_lufs(at(src, "c.aif"), sink()), FileOutcome::Failed);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  [ANALYSE] a.WAV:  ")));
    EXPECT_EQ(lines[1], QStringLiteral("  [FEHLER] b.flac: ffmpeg nicht gefunden\n"));
    EXPECT_EQ(lines[2], QStringLiteral("  [FEHLER] c.aif: ffmpeg nicht gefunden\n"));
}

TEST_F(Normalize, AnalysisPredictsTheNormalisation)
{
    test::Signal s = test::sine(5.0, 0.1);
    s.samples[500] = 0.9; // peak -0.9 dBFS: any positive gain is limited
    test::write_sound(at(src, "p.flac"), s, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    test::write_sound(at(src, "s.flac"), test::silence(2.0), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(analyse_lufs(at(src, "p.flac"), sink()), FileOutcome::Done);
    EXPECT_EQ(analyse_lufs(at(src, "s.flac"), sink()), FileOutcome::Skipped);
    const double level = loudness_of(at(src, "p.flac"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], analyse_line(QStringLiteral("p.flac"), level, 0.9, -14.0, -1.0));
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8("PEAK-LIMITIERT (effektiver Gain: -0.1 dB)")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QString::fromUtf8("  [SKIP] s.flac — Stille oder nicht messbar\n"));
    EXPECT_EQ(entries(dst), QStringList());
}

TEST_F(Normalize, UnreadableAndUndecodableFiles)
{
    test::write_file(at(src, "bad.wav"), "RIFF nonsense");
    EXPECT_THROW(normalize_audio(at(src, "bad.wav"), dst, sink()), std::runtime_error);
    EXPECT_THROW(analyse_lufs(at(src, "bad.wav"), sink()), std::runtime_error);
    test::write_file(at(src, "bad.mp3"), "no audio in here");
    EXPECT_EQ(normalize_audio(at(src, "bad.mp3"), dst, sink()), FileOutcome::Failed);
    EXPECT_EQ(analyse_lufs(at(src, "bad.mp3"), sink()), FileOutcome::Failed);
    EXPECT_EQ(lines, QStringList(2, QStringLiteral("  [FEHLER] bad.mp3: Dekodierung fehlgeschlagen\n")));
    EXPECT_EQ(entries(dst), QStringList());
}

TEST_F(Normalize, ReplacingTheSourceKeepsItsPermissionsAndNeverHalfWrites)
{
    // Normalising into the source folder replaces the source, but only with a
    // finished copy: an encoder that fails or is killed half-way leaves the
    // source as it was, and no temporary file stays behind.
    test::write_sound(at(src, "in.wav"), test::sine(4.0, 0.05), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::ffmpeg(
        {QStringLiteral("-i"), at(src, "in.wav"), QStringLiteral("-b:a"), QStringLiteral("128k"), at(src, "song.mp3")});
    QFile::setPermissions(at(src, "song.mp3"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QByteArray original = test::read_file(at(src, "song.mp3"));

    const QString tools = make_temp_dir(QStringLiteral("fake"));
    // Passes everything to the real ffmpeg but sabotages the encode (the run
    // that reads pipe:0) after it wrote part of its output.
    const QString body = QStringLiteral(
        "for a in \"$@\"; do last=\"$a\"; done\n"
        "case \" $* \" in *\" pipe:0 \"*) head -c 100000 > /dev/null; echo partial > \"$last\"; %1 ;; esac\n"
        "exec /usr/bin/ffmpeg \"$@\"\n");
    for (const char* how : {"exit 1", "kill -9 $$"}) {
        lines.clear();
        set_FFMPEG(test::write_script(tools + QStringLiteral("/ffmpeg"), body.arg(QString::fromUtf8(how))));
        EXPECT_EQ(normalize_audio(at(src, "song.mp3"), src, sink()), FileOutcome::Failed) << how;
        ASSERT_EQ(lines.size(), 2) << how;
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  [OK] song.mp3")));
        EXPECT_EQ(lines[1], QStringLiteral("  [FEHLER] song.mp3: Kodierung fehlgeschlagen\n"));
        EXPECT_EQ(test::read_file(at(src, "song.mp3")), original) << how;
        EXPECT_EQ(entries(src), (QStringList{"in.wav", "song.mp3"})) << how;
    }

    set_FFMPEG(QStringLiteral("/usr/bin/ffmpeg"));
    EXPECT_EQ(normalize_audio(at(src, "song.mp3"), src, sink()), FileOutcome::Done);
    EXPECT_NE(test::read_file(at(src, "song.mp3")), original);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(at(src, "song.mp3")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(src), (QStringList{"in.wav", "song.mp3"}));
}

TEST_F(Normalize, FailedLosslessWriteLeavesTheDestinationAlone)
{
    // PEAK-LIMITED needs the whole pass before its line; the write error
    // still follows it.
    test::write_sound(at(src, "x.wav"), test::sine(3.0, 0.9), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::write_file(at(dst, "x.wav"), "previous");
    // Files may not grow past 64 KiB for a moment: the copy cannot be finished.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(normalize_audio(at(src, "x.wav"), dst, sink(), -14.0, -20.0), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("  [PEAK-LIMITED] x.wav"))) << lines.value(0).toStdString();
    EXPECT_EQ(test::read_file(at(dst, "x.wav")), QByteArray("previous"));
    EXPECT_EQ(entries(dst), QStringList{QStringLiteral("x.wav")});
}

TEST_F(Normalize, SamplesPastFullScaleAreClippedNotWrapped)
{
    // A ceiling above 0 dBFS lets the gain push the sine past full scale.
    const test::Signal in = test::sine(2.0, 0.5);
    test::write_sound(at(src, "hot.wav"), in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(normalize_audio(at(src, "hot.wav"), dst, sink(), 3.0, 12.0), FileOutcome::Done);
    const auto out = test::read_sound(at(dst, "hot.wav")).signal.samples;
    ASSERT_EQ(out.size(), in.samples.size());
    std::size_t at_full_scale = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::fabs(in.samples[i]) > 0.01) {
            ASSERT_EQ(out[i] > 0, in.samples[i] > 0) << i;
        }
        at_full_scale += std::fabs(out[i]) >= 32767.0 / 32768.0;
    }
    EXPECT_GT(at_full_scale, out.size() / 10);
}

namespace {

// Audio that no codec can squeeze: a lossless copy takes as much room as the
// original.
test::Signal noise(double seconds, double amplitude)
{
    test::Signal s{44100, 2, {}};
    s.samples.resize(static_cast<std::size_t>(seconds * 44100) * 2);
    std::uint32_t state = 12345;
    for (double& v : s.samples) {
        state = state * 1664525u + 1013904223u;
        v = amplitude * (static_cast<double>(state >> 8) / double(1 << 23) - 1.0);
    }
    return s;
}

} // namespace

TEST_F(Normalize, FullDiskNeverReplacesTheOriginal)
{
    // Each source fills more than half of a 300 KiB disk and is normalised in
    // place, so its copy cannot be finished.
    test::SmallDisk disk(300);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason().toStdString();
    test::write_sound(at(src, "in.wav"), test::sine(12.0, 0.1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::ffmpeg(
        {QStringLiteral("-i"), at(src, "in.wav"), QStringLiteral("-b:a"), QStringLiteral("128k"), at(src, "song.mp3")});
    test::write_sound(at(src, "take.wav"), noise(1.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::write_sound(at(src, "take.flac"), noise(1.0, 0.5), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);

    for (const char* file : {"song.mp3", "take.wav", "take.flac"}) {
        SCOPED_TRACE(file);
        const QString name = QString::fromUtf8(file);
        const QString path = at(disk.path(), file);
        ASSERT_TRUE(QFile::copy(at(src, file), path));
        const QByteArray original = test::read_file(path);
        ASSERT_GT(original.size(), 150 * 1024);
        lines.clear();
        if (name.endsWith(QStringLiteral(".mp3"))) {
            EXPECT_EQ(normalize_audio(path, disk.path(), sink()), FileOutcome::Failed);
            ASSERT_EQ(lines.size(), 2);
            EXPECT_EQ(lines[1], QString::fromUtf8("  [FEHLER] song.mp3: Kodierung fehlgeschlagen — Schreibfehler: No "
                                                  "space left on device\n"));
        } else {
            try {
                normalize_audio(path, disk.path(), sink());
                ADD_FAILURE() << "no error on a full disk";
            } catch (const std::runtime_error& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("No space left on device"))) << e.what();
            }
        }
        EXPECT_EQ(test::read_file(path), original);
        EXPECT_EQ(entries(disk.path()), QStringList{name});
        QFile::remove(path);
    }
}

TEST_F(Normalize, EncoderExitingZeroIsCheckedBeforeAnythingIsReplaced)
{
    test::write_sound(at(src, "in.wav"), test::sine(8.0, 0.05), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    test::ffmpeg(
        {QStringLiteral("-i"), at(src, "in.wav"), QStringLiteral("-b:a"), QStringLiteral("128k"), at(src, "song.mp3")});
    const QByteArray original = test::read_file(at(src, "song.mp3"));
    const QString tools = make_temp_dir(QStringLiteral("fake"));
    for (const test::SilentFault& fault : test::silent_faults()) {
        SCOPED_TRACE(fault.command.toStdString());
        lines.clear();
        // The encode is the run that reads pipe:0.
        set_FFMPEG(test::fake_ffmpeg_after(tools, QStringLiteral("pipe:0"), fault.command));
        EXPECT_EQ(normalize_audio(at(src, "song.mp3"), src, sink()), FileOutcome::Failed);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  [FEHLER] song.mp3: Kodierung fehlgeschlagen") + fault.cause))
            << lines[1].toStdString();
        EXPECT_EQ(test::read_file(at(src, "song.mp3")), original);
        EXPECT_EQ(entries(src), (QStringList{"in.wav", "song.mp3"}));
    }
}

TEST_F(Normalize, NamesWithColonsAndAnyScriptGivenRelative)
{
    const QString here = make_temp_dir(QString::fromUtf8("Sets Ёж 🎛"));
    const test::WorkingDir cwd(here);
    const QString out = QString::fromUtf8("Normalisiert – ✓");
    ASSERT_TRUE(QDir().mkdir(out));
    test::write_sound(QStringLiteral("in.wav"), test::sine(3.0, 0.05), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const QString& stem : test::dj_names())
        for (const char* ext : {".mp3", ".flac"}) {
            const QString name = stem + QString::fromUtf8(ext);
            SCOPED_TRACE(name.toStdString());
            if (name.endsWith(QStringLiteral(".mp3")))
                test::ffmpeg({QStringLiteral("-i"), QStringLiteral("in.wav"), QStringLiteral("file:") + name});
            else
                test::write_sound(name, test::sine(3.0, 0.05), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
            lines.clear();
            EXPECT_EQ(normalize_audio(name, out, sink()), FileOutcome::Done);
            EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("  [OK] ") + name)) << lines.value(0).toStdString();
            EXPECT_NEAR(loudness_of_decoded(QStringLiteral("file:") + QDir(out).filePath(name), 2, 44100), -14.0, 0.5);
            lines.clear();
            EXPECT_EQ(analyse_lufs(name, sink()), FileOutcome::Done);
            EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("  [ANALYSE] ") + name)) << lines.value(0).toStdString();
        }
}

TEST(SoundFileOpen, ParallelFailuresKeepTheirOwnReason)
{
    // libsndfile keeps the error of a failed open in one variable for the
    // whole process; four workers open broken and missing files at once.
    const QString dir = make_temp_dir(QString::fromUtf8("open Ёж"));
    const QStringList paths{dir + QString::fromUtf8("/Notizen – ✓.wav"), dir + QString::fromUtf8("/Ночь 🎧.wav"),
                            dir + QString::fromUtf8("/東京: fehlt.flac")};
    test::write_file(paths[0], QByteArray(4096, 'x'));
    test::write_file(paths[1], QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    const auto open_error = [](const QString& path) {
        try {
            SoundFileReader reader(path);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("opened");
    };
    std::vector<std::string> expected;
    for (const QString& path : paths)
        expected.push_back(open_error(path));
    // Each names its file; the reasons differ, and the missing file's is the system's.
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(QString::fromStdString(expected[i]).startsWith(QStringLiteral("Datei nicht lesbar: ") + paths[i]))
            << expected[i];
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_EQ(expected[2], (QStringLiteral("Datei nicht lesbar: ") + paths[2] +
                            QStringLiteral(": No such file or directory"))
                               .toStdString());

    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                const auto k = static_cast<std::size_t>((i + w) % 3);
                if (open_error(paths[static_cast<qsizetype>(k)]) != expected[k])
                    ++wrong;
            }
        });
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

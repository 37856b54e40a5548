// MP3 durations and bit rates from the frames: a VBR file without Xing
// header, which readers that estimate from the first frame get badly wrong,
// files with a Xing header, a CBR file whose bytes over its time are more than
// its rate, and files cut short whose Xing header still counts every frame;
// and the bit rate an MP4 declares.

#include "support/audio_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/tags_mp3_fixtures.h"
#include "support/test_support.h"
#include "tags/general_reader.h"
#include "tags/mp3_duration.h"
#include "tags/mp4_bitrate.h"

#include <QBuffer>
#include <QDir>
#include <QStandardPaths>

#include <cmath>

#include <gtest/gtest.h>

using namespace selvane;

TEST(Mp3Duration, FramesDecideNotTheFirstFramesBitRate)
{
    const QString dir = test::make_temp_dir();
    struct Case {
        const char* name;
        QStringList encode;
        double seconds;
    };
    // Five silent seconds first: the first frames have the lowest bit rate,
    // so an estimate from them comes out three times too long.
    const QString quiet_start = QStringLiteral("anoisesrc=d=59.7:a=0.5,volume='if(lt(t,5),0,1)':eval=frame");
    const Case cases[] = {
        {"VBR ohne Xing – Тест.mp3", {"-q:a", "2", "-write_xing", "0"}, 59.7},
        {"VBR mit Xing 🎧.mp3", {"-q:a", "2"}, 59.7},
        {"CBR: 22 kHz 'mono'.mp3", {"-b:a", "64k", "-ar", "22050", "-ac", "1"}, 59.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir).filePath(QString::fromUtf8(c.name));
        test::ffmpeg(QStringList{"-f", "lavfi", "-i", quiet_start, "-c:a", "libmp3lame"} + c.encode + QStringList{path});
        const auto seconds = mp3_seconds(path);
        ASSERT_TRUE(seconds.has_value());
        EXPECT_NEAR(*seconds, c.seconds, 0.1);
        if (const auto probe = test::ffprobe_mp3(path)) {
            EXPECT_NEAR(*seconds, probe->counted_seconds, 0.1);
        }
        EXPECT_EQ(_get_duration(path), QStringLiteral("0:59"));
        // The playing time the collections are given.
        EXPECT_EQ(static_cast<long long>(read_audio_facts(path).seconds), 59);
    }
}

TEST(Mp3Duration, NoFramesNoDuration)
{
    for (const QByteArray& data : {QByteArray(), QByteArray(5000, 'x'), test::id3_tag(3, {}) + QByteArray(100, '\0'),
                                   QByteArray("\xFF\xFB\x90\x00", 4)}) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_FALSE(_mp3_seconds(buffer).has_value()) << data.size();
    }
    // Silent frames behind a tag: 8 frames of 1152 samples at 44.1 kHz.
    QBuffer buffer;
    buffer.setData(test::id3_tag(3, test::id3_frame("TIT2", test::bytes("\x00T"))) + test::mp3_audio(8));
    buffer.open(QIODevice::ReadOnly);
    const auto seconds = _mp3_seconds(buffer);
    ASSERT_TRUE(seconds.has_value());
    EXPECT_NEAR(*seconds, 8 * 1152 / 44100.0, 1e-9);
}

// Files as ffmpeg's libmp3lame writes them, whole and cut at a byte, at
// 44.1 and 48 kHz, against what ffprobe reports: the frames it counts reading
// every packet are the playing time (its demuxer's duration trusts a Xing
// header that counts frames a cut file no longer holds, and estimates a VBR
// file without one from its size); a CBR file's rate is its frames' own, a
// VBR file's the average of its packets.
TEST(Mp3Stream, TimeAndRateAgreeWithWhatFfprobeCounts)
{
    if (!test::have_ffprobe())
        GTEST_SKIP() << "no ffprobe to compare with";
    const QString dir = test::make_temp_dir(QStringLiteral("mp3-stream"));
    using test::Mp3Kind;
    struct Case {
        const char* name;
        Mp3Kind kind;
        int rate;
        double seconds;
        qint64 cut_at; // 0: whole
        const char* shown;
    };
    const Case cases[] = {
        {"Warm-up – Ёлка (320).mp3", Mp3Kind::Cbr320, 44100, 60, 0, "1:00"},
        {"Café del Mar 320 @48k.mp3", Mp3Kind::Cbr320, 48000, 60, 0, "1:00"},
        {"Intro 🎧 320.mp3", Mp3Kind::Cbr320, 44100, 10, 0, "0:10"},
        {"VBR mit Xing – Тест.mp3", Mp3Kind::Vbr, 44100, 60, 0, "1:00"},
        {"VBR 'Dub' @48k.mp3", Mp3Kind::Vbr, 48000, 60, 0, "1:00"},
        {"VBR ohne Xing – Ночь.mp3", Mp3Kind::VbrNoXing, 44100, 60, 0, "1:00"},
        {"VBR ohne Xing @48k.mp3", Mp3Kind::VbrNoXing, 48000, 60, 0, "1:00"},
        // 23.7 s of 320 kbit/s behind a header that counts 60 s.
        {"Abgebrochen – Download 320.mp3", Mp3Kind::Cbr320, 44100, 60, 948000, "0:23"},
        {"Abgebrochen VBR – Xing.mp3", Mp3Kind::Vbr, 44100, 60, 300000, nullptr},
        {"Abgebrochen VBR ohne Xing @48k.mp3", Mp3Kind::VbrNoXing, 48000, 60, 300000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        QString path = test::make_mp3(dir, c.cut_at ? QStringLiteral("whole ") + name : name, c.kind, c.rate, c.seconds);
        if (c.cut_at)
            path = test::cut_copy(path, QDir(dir).filePath(name), c.cut_at);
        const auto probe = test::ffprobe_mp3(path);
        ASSERT_TRUE(probe.has_value());
        ASSERT_GT(probe->packets, 0);
        const auto stream = mp3_stream(path);
        ASSERT_TRUE(stream.has_value());

        EXPECT_EQ(stream->sample_rate, c.rate);
        EXPECT_EQ(probe->sample_rate, c.rate);
        // A packet ffprobe reads may be the cut frame's first bytes.
        const double frame = 1152.0 / c.rate;
        EXPECT_NEAR(stream->seconds, probe->counted_seconds, frame + 1e-9);
        EXPECT_LE(stream->seconds, probe->counted_seconds + 1e-9);
        if (c.cut_at == 0 && c.kind != Mp3Kind::VbrNoXing) {
            EXPECT_NEAR(stream->seconds, probe->format_seconds, 1e-5);
        }
        if (c.cut_at) {
            EXPECT_LT(stream->seconds, c.seconds * 0.5);
            // The demuxer's own figure for a cut file with a header is the
            // header's: what the collections were given before.
            if (c.kind != Mp3Kind::VbrNoXing) {
                EXPECT_NEAR(probe->format_seconds, c.seconds, 0.1);
            }
        }

        if (c.kind == Mp3Kind::Cbr320) {
            EXPECT_TRUE(stream->constant);
            EXPECT_EQ(stream->kbps, 320);
            EXPECT_EQ(probe->stream_bitrate, 320000);
        } else {
            EXPECT_FALSE(stream->constant);
            EXPECT_NEAR(stream->kbps, probe->packet_kbps, 0.5 + 1e-9);
            // Far from the first frame's rate, which the silence keeps low.
            EXPECT_GT(stream->kbps, 64);
        }

        // The list, File Info and the collections see the same stream.
        EXPECT_EQ(playing_seconds(path), std::optional<double>(stream->seconds));
        EXPECT_EQ(_get_duration(path), _format_duration(stream->seconds));
        if (c.shown) {
            EXPECT_EQ(_get_duration(path), QString::fromLatin1(c.shown));
        }
        const AudioFacts facts = read_audio_facts(path);
        EXPECT_EQ(facts.seconds, stream->seconds);
        EXPECT_EQ(facts.bitrate, stream->kbps);
        EXPECT_EQ(facts.sample_rate, c.rate);
        EXPECT_EQ(facts.bytes, QFileInfo(path).size());
    }
}

// The header's count holds only where the file holds every byte it counts;
// a header without a byte count, or one counting more than is there, has its
// frames walked. Built from raw frames: an "Info" frame and eight silent
// 128 kbit/s frames at 44.1 kHz.
TEST(Mp3Stream, AHeaderCountsOnlyWhatTheFileHolds)
{
    const QByteArray audio = test::mp3_audio(8);
    ASSERT_EQ(audio.size() % 8, 0);
    const qsizetype frame = audio.size() / 8;
    const auto info_frame = [&](quint32 flags, quint32 frames, quint32 bytes) {
        QByteArray f = audio.left(frame);
        f.replace(4, f.size() - 4, QByteArray(f.size() - 4, '\0'));
        QByteArray body = QByteArray("Info");
        for (quint32 v : {flags, frames, bytes})
            for (int shift = 24; shift >= 0; shift -= 8)
                body.append(char((v >> shift) & 0xFF));
        f.replace(4 + 32, body.size(), body);
        return f;
    };
    struct Case {
        const char* what;
        QByteArray data;
        qint64 frames;
    };
    const quint32 whole = quint32(frame * 9);
    const Case cases[] = {
        {"counts frames and bytes, all there", info_frame(3, 8, whole) + audio, 8},
        {"counts 100 frames, eight there", info_frame(3, 100, quint32(frame * 101)) + audio, 8},
        {"counts frames, no bytes", info_frame(1, 100, 0) + audio, 8},
        {"counts frames and bytes, three frames there", info_frame(3, 8, whole) + audio.left(frame * 3 + 10), 3},
        {"no frames counted", info_frame(0, 0, 0) + audio, 8},
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.setData(test::id3_tag(3, test::id3_frame("TIT2", test::bytes("\x00T"))) + c.data);
        buffer.open(QIODevice::ReadOnly);
        const auto stream = _mp3_stream(buffer);
        ASSERT_TRUE(stream.has_value()) << c.what;
        EXPECT_EQ(stream->frames, c.frames) << c.what;
        EXPECT_NEAR(stream->seconds, c.frames * 1152 / 44100.0, 1e-9) << c.what;
        EXPECT_EQ(stream->kbps, 128) << c.what;
        EXPECT_EQ(stream->sample_rate, 44100) << c.what;
    }
}

// An M4A's declared average comes from its sound track's esds, wherever the
// moov box lies; bytes cut anywhere, or boxes claiming more than the file
// holds, give none rather than a figure.
TEST(Mp4Bitrate, DeclaredAverageOrNone)
{
    const QString dir = test::make_temp_dir(QStringLiteral("mp4-rate"));
    const QString m4a = QDir(dir).filePath(QString::fromUtf8("Niño – 128k.m4a"));
    test::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=48000:d=5", "-ac", "2", "-c:a", "aac", "-b:a", "128k", m4a});
    // The same with the moov box in front of the audio, as iTunes writes it.
    const QString faststart = QDir(dir).filePath(QString::fromUtf8("Ёлка – faststart.m4a"));
    test::ffmpeg({"-i", m4a, "-c", "copy", "-movflags", "+faststart", faststart});
    EXPECT_TRUE(mp4_audio_path(m4a));
    EXPECT_FALSE(mp4_audio_path(dir + QStringLiteral("/a.mp3")));
    for (const QString& path : {m4a, faststart}) {
        const auto kbps = mp4_average_kbps(path);
        ASSERT_TRUE(kbps.has_value()) << path.toStdString();
        if (const auto rates = test::ffprobe_bitrates(path)) {
            EXPECT_EQ(*kbps, std::lround(double(rates->stream) / 1000.0)) << path.toStdString();
        }
        EXPECT_EQ(read_audio_facts(path).bitrate, *kbps);
    }
    const QByteArray whole = test::read_file(faststart);
    for (qsizetype cut = 0; cut < whole.size(); cut += 97) {
        QBuffer buffer;
        buffer.setData(whole.left(cut));
        buffer.open(QIODevice::ReadOnly);
        const auto kbps = _mp4_average_kbps(buffer);
        EXPECT_TRUE(!kbps || *kbps == *mp4_average_kbps(faststart)) << cut;
    }
    // A box that claims more than there is, and a 64-bit size beyond any file.
    for (const QByteArray& data : {QByteArray("\x7F\xFF\xFF\xFFmoov", 8) + QByteArray(100, '\0'),
                                   QByteArray("\x00\x00\x00\x01moov\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xF0", 16),
                                   QByteArray("\x00\x00\x00\x10moov\x00\x00\x00\x08trak", 16)}) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_FALSE(_mp4_average_kbps(buffer).has_value());
    }
}

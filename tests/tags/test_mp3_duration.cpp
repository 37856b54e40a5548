// MP3 durations from the frames: a VBR file without Xing header, which
// readers that estimate from the first frame get badly wrong, and files with
// a Xing header.

#include "support/audio_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/general_reader.h"
#include "tags/mp3_duration.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// What ffprobe counts when it reads every packet: packets × samples per
// packet (1152, or 576 for MPEG-2 and 2.5 layer III) / sample rate.
std::optional<double> ffprobe_counted_seconds(const QString& path)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(ffprobe, {"-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets,sample_rate", "-of",
                      "default=noprint_wrappers=1", path});
    p.waitForFinished(60000);
    double packets = 0;
    double rate = 0;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("nb_read_packets="))
            packets = line.mid(16).toDouble();
        else if (line.startsWith("sample_rate="))
            rate = line.mid(12).toDouble();
    }
    if (rate <= 0)
        return std::nullopt;
    return packets * (rate >= 32000 ? 1152 : 576) / rate;
}

} // namespace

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
        if (const auto counted = ffprobe_counted_seconds(path)) {
            EXPECT_NEAR(*seconds, *counted, 0.1);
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

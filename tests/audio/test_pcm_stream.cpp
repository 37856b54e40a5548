#include "audio/pcm_stream.h"

#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QFile>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <vector>

using namespace selvane;

namespace {

std::vector<double> read_blocks(SoundFileReader& reader)
{
    std::vector<double> all;
    reader.for_each_block([&](double* block, std::size_t frames) {
        all.insert(all.end(), block, block + frames * static_cast<std::size_t>(reader.channels()));
    });
    return all;
}

// An ID3v2.4 tag of `bytes` padding in front of the file, as taggers leave
// room for later edits: the decoder must skip it and find the first frame.
void prepend_padded_tag(const QString& path, int bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray audio = f.readAll();
    f.close();
    QByteArray tag("ID3\x04\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag.append(char((bytes >> shift) & 0x7f));
    tag.append(QByteArray(bytes, '\0'));
    test::write_file(path, tag + audio);
}

} // namespace

// The reader's own buffered reads give exactly what libsndfile reading the
// file by name gives, on a second pass too (a seek back behind the buffer),
// for the containers it decodes, an MP3 behind a large tag among them.
TEST(SoundFileReader, BufferedReadsGiveWhatLibsndfileReadsByName)
{
    const QString dir = test::make_temp_dir(QStringLiteral("buffered"));
    const QString wav = dir + QStringLiteral("/Café – «Live».wav");
    const QString flac = dir + QStringLiteral("/Ночь 🌙.flac");
    const QString mp3 = dir + QStringLiteral("/Tag: \"big\".mp3");
    const test::Signal tone = test::sine(3.0, 0.5, 44100, 2, 441.0);
    test::write_sound(wav, tone, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    test::write_sound(flac, tone, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    test::ffmpeg({QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                  QStringLiteral("-b:a"), QStringLiteral("192k"), QStringLiteral("-y"), mp3});
    prepend_padded_tag(mp3, 200000);

    for (const QString& path : {wav, flac, mp3}) {
        SCOPED_TRACE(path.toStdString());
        const test::SoundInfo by_name = test::read_sound(path);
        SoundFileReader reader(path);
        EXPECT_EQ(reader.frames() * reader.channels(), static_cast<long long>(by_name.signal.samples.size()));
        const std::vector<double> first = read_blocks(reader);
        EXPECT_EQ(first, by_name.signal.samples);
        EXPECT_EQ(read_blocks(reader), first);
        EXPECT_GT(first.size(), 44100u * 2u * 2u);
    }
}

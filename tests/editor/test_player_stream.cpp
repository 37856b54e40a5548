// Streaming a file for the preview player: the frames that come out of the
// ring are the frames of the file, whatever the ring's size and however the
// consumer slices its reads, and PortAudio is found or missed as a whole.
#include "editor/logic/player_output.h"
#include "editor/logic/player_stream.h"
#include "editor/logic/portaudio_library.h"

#include "audio/pcm_stream.h"
#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <QDir>

#include <thread>

using namespace selvane;
using namespace selvane::test;

namespace {

std::vector<float> read_whole(const QString& path)
{
    const SoundInput input(path);
    std::vector<float> all(std::size_t(input.frames() * input.channels()));
    EXPECT_EQ(sf_readf_float(input.get(), all.data(), input.frames()), input.frames());
    return all;
}

// Pulls until the stream ends, keeping only the frames that came from the
// file (an empty ring gives silence, which is not part of the file).
std::vector<float> pull_all(PlayerStream& stream, std::size_t slice)
{
    std::vector<float> out;
    std::vector<float> buffer(slice * std::size_t(stream.channels()));
    while (!stream.finished()) {
        const std::size_t got = stream.pull(buffer.data(), slice);
        out.insert(out.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got * std::size_t(stream.channels())));
        for (std::size_t i = got * std::size_t(stream.channels()); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0.0f) << "an empty ring must give silence";
        if (got == 0)
            std::this_thread::yield();
    }
    return out;
}

struct StreamCase {
    const char* ext;
    int format;
    int channels;
    double ring_seconds;
    std::size_t slice;
};

} // namespace

TEST(PlayerStream, DeliversTheFileFrameForFrameAndAgainAfterRestart)
{
    // Rings far shorter than the file, and slices that straddle the ring's
    // wrap, so every frame passes the seam.
    const StreamCase cases[] = {
        {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0.1, 1000},
        {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 0.25, 333},
        {".aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, 0.5, 4097},
        // libsndfile 1.1 and later decode MP3, so MP3 files play too.
        {".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 0.3, 777},
    };
    const QString dir = make_temp_dir(QStringLiteral("stream"));
    int i = 0;
    for (const StreamCase& c : cases) {
        const QString path = QDir(dir).filePath(dj_names()[i++ % dj_names().size()] + QString::fromLatin1(c.ext));
        write_sound(path, sine(3.0, 0.5, 44100, c.channels, 440.0 + 100 * i), c.format);
        SCOPED_TRACE(path.toStdString());
        const std::vector<float> whole = read_whole(path);

        PlayerStream stream(path, c.ring_seconds);
        ASSERT_TRUE(stream.ok());
        EXPECT_EQ(stream.channels(), c.channels);
        EXPECT_EQ(stream.rate(), 44100);
        EXPECT_DOUBLE_EQ(stream.duration(), 3.0);
        stream.restart();
        EXPECT_EQ(pull_all(stream, c.slice), whole);

        // Played partly, then from the start again: the file's first frames.
        stream.restart();
        std::vector<float> some(c.slice * std::size_t(c.channels));
        while (stream.pull(some.data(), c.slice) == 0)
            std::this_thread::yield();
        stream.halt();
        stream.restart();
        EXPECT_EQ(pull_all(stream, c.slice), whole);
    }
}

TEST(PlayerStream, UnreadableFilesAreNotOk)
{
    const QString dir = make_temp_dir(QStringLiteral("unreadable"));
    const QString good = QDir(dir).filePath(QStringLiteral("Ночной экспресс.wav"));
    write_sound(good, sine(1.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QByteArray wav = read_file(good);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"Café: text.wav", QByteArray("these are not the droids")},
        {"empty 🎧.flac", QByteArray()},
        {"header only.wav", wav.left(20)},
    };
    for (const auto& c : cases) {
        const QString path = QDir(dir).filePath(QString::fromUtf8(c.name));
        write_file(path, c.bytes);
        EXPECT_FALSE(PlayerStream(path).ok()) << c.name;
    }
    EXPECT_FALSE(PlayerStream(QDir(dir).filePath(QStringLiteral("gone.wav"))).ok());
}

TEST(PortAudioLibrary, AnythingShortOfTheWholeLibraryMeansNoPlayback)
{
    // A name that no library has, and a real library without PortAudio's
    // functions.
    const struct {
        const char* name;
        int version;
    } absent[] = {{"selvane-no-such-audio", 2}, {"sndfile", 1}};
    for (const auto& c : absent) {
        const auto lib = PortAudioLibrary::load(QString::fromLatin1(c.name), c.version);
        EXPECT_FALSE(lib->available()) << c.name;
        EXPECT_FALSE(lib->reason().isEmpty()) << c.name;
        EXPECT_FALSE(lib->has_output_device());
        EXPECT_EQ(make_portaudio_output(lib), nullptr) << c.name;
    }
    const auto present = PortAudioLibrary::load();
    ASSERT_TRUE(present->available()) << present->reason().toStdString();
    EXPECT_TRUE(present->reason().isEmpty());
    EXPECT_NE(make_portaudio_output(present), nullptr);
}

TEST(PortAudioLibrary, PlaysAFileToItsEndOnTheDefaultDevice)
{
    const auto lib = PortAudioLibrary::load();
    ASSERT_TRUE(lib->available()) << lib->reason().toStdString();
    if (!lib->has_output_device())
        GTEST_SKIP() << "no default output device on this machine";
    const QString path = QDir(make_temp_dir(QStringLiteral("device"))).filePath(QStringLiteral("東京 Nights.wav"));
    write_sound(path, sine(0.3, 0.01), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    PlayerStream stream(path);
    ASSERT_TRUE(stream.ok());
    stream.restart();
    const auto output = make_portaudio_output(lib);
    ASSERT_TRUE(output->start(stream));
    // The device pulls the whole file; the guard only ends a hung device.
    for (int waited = 0; !stream.finished() && waited < 10000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    output->stop();
    EXPECT_TRUE(stream.finished());
}

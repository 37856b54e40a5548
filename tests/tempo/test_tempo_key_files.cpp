/*
 * The tests write short audio files into a temporary directory and run them through the tempo and
 * key analysis, checking it stage by stage. A file is first read as a mono prefix, then brought to
 * the analysis rate; onset strength and chroma come from that signal, and the tempo and key
 * strings are the end results. Synthetic tracks make the expected tempo and key known in advance.
 * An empty string stands for no result, so several tests first make sure that a comparison is not
 * merely between two failures.
 */
#include "audio/audio_decode.h"
#include "audio/resample.h"
#include "audio/tempo_key.h"
#include "audio/tools.h"
#include "support/tempo_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace selvane;
using selvane::test::SynthTrack;

namespace {

constexpr int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

QString write_track(const QString& dir, const QString& name, const SynthTrack& track)
{
    const QString path = dir + QLatin1Char('/') + name;
    selvane::test::write_audio(path, selvane::test::synth_frames(track), track.channels, track.rate, WAV16);
    return path;
}

// Read as MIDI numbers the notes are C, C, E and G, a C major chord; the tests that expect the key
// "C" depend on them.
SynthTrack click_track(int rate, int channels, double seconds, int bpm = 120)
{
    return SynthTrack{rate, channels, seconds, bpm, {48, 60, 64, 67}};
}

// Largest difference relative to the largest reference value.
double relative_error(const std::vector<double>& got, const std::vector<double>& want)
{
    double top = 0.0;
    double worst = 0.0;
    for (double w : want)
        top = std::max(top, std::abs(w));
    // The index runs over want, so got must be at least as long. The onset caller asserts equal
    // sizes first.
    for (std::size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - want[i]));
    // One scale serves the whole vector: an error of 0.1 against a top of 4 gives 0.025, however
    // small the value it occurred at. An all-zero reference divides by zero, and the resulting NaN
    // or infinity fails the caller's EXPECT_LT.
    return worst / top;
}

class TempoKeyFiles : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so make_temp_dir is called anew every
    // time.
    QString dir = selvane::test::make_temp_dir(QStringLiteral("tempo"));
};

} // namespace

TEST_F(TempoKeyFiles, AgreeWithTheNumpyReference)
{
    const QStringList names = QDir(QStringLiteral(SELVANE_TEST_DATA_DIR))
                                  .entryList({QStringLiteral("signal_*.ref")}, QDir::Files, QDir::Name);
    // An empty list would let the loop below pass without checking anything. Adding or removing a
    // reference means changing this count.
    ASSERT_EQ(names.size(), 4);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto ref = selvane::test::read_reference(QStringLiteral(SELVANE_TEST_DATA_DIR "/") + name);
        // The reference file carries the recipe of its track next to the expected numbers, so the
        // audio is synthesized again here and must follow the same recipe.
        SynthTrack track;
        track.rate = ref.value(QStringLiteral("rate")).value(0).toInt();
        track.channels = ref.value(QStringLiteral("channels")).value(0).toInt();
        track.seconds = ref.value(QStringLiteral("seconds")).value(0).toDouble();
        track.bpm = ref.value(QStringLiteral("bpm")).value(0).toInt();
        for (const QString& n : ref.value(QStringLiteral("notes")))
            track.notes.push_back(n.toInt());
        const QString path = write_track(dir, name + QStringLiteral(".wav"), track);

        const auto signal = analysis_signal(path, 90.0);
        ASSERT_TRUE(signal.has_value());
        const std::vector<double> onset = onset_strength(*signal);
        const std::vector<double> want_onset = selvane::test::reference_numbers(ref, QStringLiteral("onset"));
        ASSERT_EQ(onset.size(), want_onset.size());
        EXPECT_LT(relative_error(onset, want_onset), 1e-5);
        const std::array<double, 12> chroma = chroma_of_signal(*signal);
        const std::vector<double> want_chroma = selvane::test::reference_numbers(ref, QStringLiteral("chroma"));
        EXPECT_LT(relative_error({chroma.begin(), chroma.end()}, want_chroma), 1e-5);

        const QString tempo = ref.value(QStringLiteral("tempo")).value(0);
        const QString key = ref.value(QStringLiteral("key")).value(0);
        // A missing entry would arrive here as an empty string, which is also what a failed
        // detection returns; the two would then compare equal.
        ASSERT_FALSE(tempo.isEmpty());
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(_detect_bpm(path), tempo);
        EXPECT_EQ(_detect_key(path), key);
        const TempoAndKey both = detect_bpm_and_key(path);
        EXPECT_EQ(both.bpm, tempo);
        EXPECT_EQ(both.key, key);
    }
}

TEST_F(TempoKeyFiles, RatesAreResampledByTheirReducedRatio)
{
    struct Case {
        int rate, up, down;
    };
    // The ratios lead to 22050 Hz in lowest terms: 22050 and 48000 share the factor 150, which
    // leaves 147/320.
    for (const Case c : {Case{22050, 1, 1}, Case{44100, 1, 2}, Case{48000, 147, 320}}) {
        SCOPED_TRACE(c.rate);
        const QString path = write_track(dir, QStringLiteral("r%1.wav").arg(c.rate), click_track(c.rate, 2, 1.5));
        const auto mono = read_mono_prefix(path, 90.0);
        ASSERT_TRUE(mono.has_value());
        ASSERT_EQ(mono->sample_rate, c.rate);
        ASSERT_EQ(mono->samples.size(), std::size_t(1.5 * c.rate));
        const auto signal = analysis_signal(path, 90.0);
        ASSERT_TRUE(signal.has_value());
        // The product starts with a double, so nothing is cut off by integer division. At 48000
        // Hz, 72000 samples * 147 / 320 give 33075, the same length as from the other two rates.
        EXPECT_EQ(signal->size(), std::size_t(std::ceil(1.5 * c.rate * c.up / c.down)));
        // At the analysis rate the samples must come through unchanged, not filtered by a 1:1
        // resampling.
        if (c.up == 1 && c.down == 1)
            EXPECT_EQ(*signal, mono->samples);
        else
            EXPECT_EQ(*signal, resample_poly(mono->samples, c.up, c.down));
    }
}

TEST_F(TempoKeyFiles, MixdownIsTheMeanOfTheChannels)
{
    // Channel 0: 0.5, channel 1: -0.25, channel 2: 1.0 -> mean 0.41666...
    std::vector<float> frames;
    for (int i = 0; i < 100; ++i)
        frames.insert(frames.end(), {0.5f, -0.25f, 1.0f});
    const QString path = dir + QStringLiteral("/Трио «три канала».wav");
    // Float samples hold the three values exactly; 16-bit storage would round them before the mean
    // is taken.
    selvane::test::write_audio(path, frames, 3, 22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto mono = read_mono_prefix(path, 90.0);
    ASSERT_TRUE(mono.has_value());
    ASSERT_EQ(mono->samples.size(), 100u);
    for (float s : mono->samples)
        EXPECT_FLOAT_EQ(s, 1.25f / 3.0f);
}

TEST_F(TempoKeyFiles, LongerFileGivesTheResultsOfItsFirstNinetySeconds)
{
    SynthTrack track = click_track(22050, 1, 95.0, 128);
    std::vector<std::int16_t> frames = selvane::test::synth_frames(track);
    // Change the tail after 90 s completely: other tempo, other key.
    SynthTrack tail{22050, 1, 5.0, 90, {45, 57, 60, 64}};
    const std::vector<std::int16_t> tail_frames = selvane::test::synth_frames(tail);
    // In a mono track one sample is one frame, so 90 * 22050 is the 90 s mark. The 5 s tail fills
    // exactly what remains of the 95 s; a longer one would write past the end of frames.
    std::copy(tail_frames.begin(), tail_frames.end(), frames.begin() + 90 * 22050);
    const QString long_path = dir + QStringLiteral("/Long Mix: 95 s ☀️.wav");
    selvane::test::write_audio(long_path, frames, 1, 22050, WAV16);
    const QString head_path = dir + QStringLiteral("/Héad – 90 s.wav");
    selvane::test::write_audio(head_path, std::vector<std::int16_t>(frames.begin(), frames.begin() + 90 * 22050), 1,
                               22050, WAV16);

    const auto long_signal = analysis_signal(long_path, 90.0);
    const auto head_signal = analysis_signal(head_path, 90.0);
    ASSERT_TRUE(long_signal && head_signal);
    EXPECT_EQ(*long_signal, *head_signal);
    const TempoAndKey head = detect_bpm_and_key(head_path);
    // Fixed values here keep the comparisons below from passing on two empty results.
    EXPECT_EQ(head.bpm, QStringLiteral("128"));
    EXPECT_EQ(head.key, QStringLiteral("C"));
    EXPECT_EQ(_detect_bpm(long_path), head.bpm);
    EXPECT_EQ(_detect_key(long_path), head.key);
}

TEST_F(TempoKeyFiles, SilenceAndOppositePhaseGiveNoResult)
{
    const SynthTrack track = click_track(44100, 1, 3.0);
    const std::vector<std::int16_t> mono = selvane::test::synth_frames(track);
    std::vector<std::int16_t> opposite;
    // Each sample is followed by its negative, as 1000 and -1000, so the mean of the two channels
    // is zero although both are loud.
    for (std::int16_t s : mono)
        opposite.insert(opposite.end(), {s, std::int16_t(-s)});
    const QString opposite_path = dir + QStringLiteral("/Gegenphase – 'Ünter Null'.wav");
    selvane::test::write_audio(opposite_path, opposite, 2, 44100, WAV16);
    const QString silent_path = dir + QStringLiteral("/Тишина 🤫.wav");
    selvane::test::write_audio(silent_path, std::vector<std::int16_t>(2 * 3 * 44100, 0), 2, 44100, WAV16);
    // The same music in phase does have a tempo and a key.
    const QString in_phase_path = write_track(dir, QStringLiteral("Café Olé: \"In Phase\".wav"), track);
    // This is the control: the track itself can be detected, so an empty result for the
    // opposite-phase file comes from the cancelling channels.
    EXPECT_EQ(_detect_bpm(in_phase_path), QStringLiteral("120"));
    EXPECT_EQ(_detect_key(in_phase_path), QStringLiteral("C"));

    for (const QString& path : {silent_path, opposite_path}) {
        EXPECT_EQ(_detect_bpm(path), QString()) << path.toStdString();
        EXPECT_EQ(_detect_key(path), QString()) << path.toStdString();
        const TempoAndKey both = detect_bpm_and_key(path);
        EXPECT_TRUE(both.bpm.isEmpty() && both.key.isEmpty()) << path.toStdString();
    }
}

TEST_F(TempoKeyFiles, UnreadableOrTooShortFilesGiveNoResult)
{
    const QString text = dir + QStringLiteral("/Notizen – Заметки.wav");
    selvane::test::write_file(text, "this is not audio at all, just some text that libsndfile rejects\n");
    const QString empty = dir + QStringLiteral("/Leer 🫙.flac");
    selvane::test::write_file(empty, {});
    // 0.25 s: fewer than 28 onset values.
    const QString short_path = write_track(dir, QStringLiteral("Kurz – Ёж.wav"), click_track(44100, 1, 0.25));
    // A missing file, text named as audio, a file without content and a directory fail to give
    // audio at all; only the last input can be decoded.
    const QString inputs[] = {dir + QStringLiteral("/Fehlt – Пропал.wav"), text, empty, dir, short_path};
    for (const QString& path : inputs) {
        EXPECT_EQ(_detect_bpm(path), QString()) << path.toStdString();
        const TempoAndKey both = detect_bpm_and_key(path);
        EXPECT_TRUE(both.bpm.isEmpty()) << path.toStdString();
        // Tempo and key fail independently: too few onset values rule out a tempo but not a key.
        if (path != short_path) {
            EXPECT_EQ(_detect_key(path), QString()) << path.toStdString();
            EXPECT_TRUE(both.key.isEmpty()) << path.toStdString();
        }
    }
    // A quarter of a second of a chord still has a key.
    EXPECT_EQ(_detect_key(short_path), QStringLiteral("C"));
}

TEST_F(TempoKeyFiles, Mp3IsReadThroughLibsndfile)
{
    const QString ffmpeg = _find_ffmpeg();
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make an MP3 with";
    const QString wav = write_track(dir, QStringLiteral("Señorita – Ёлка 🎹.wav"), click_track(44100, 2, 8.0));
    const QString mp3 = dir + QStringLiteral("/Señorita – Ёлка 🎹.mp3");
    const ToolResult r = run_tool(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), wav,
                                           QStringLiteral("-b:a"), QStringLiteral("192k"), mp3});
    ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
    // MP3 is lossy, so only the final strings are compared, not samples.
    const TempoAndKey both = detect_bpm_and_key(mp3);
    EXPECT_EQ(both.bpm, QStringLiteral("120"));
    EXPECT_EQ(both.key, QStringLiteral("C"));
}

TEST_F(TempoKeyFiles, ConcurrentCallsGiveTheSameResults)
{
    // A 48000 Hz file makes the workers go through the resampler as well.
    const QString path = write_track(dir, QStringLiteral("Geteilt – Общий 🎚.wav"), click_track(48000, 2, 4.0, 100));
    const TempoAndKey alone = detect_bpm_and_key(path);
    ASSERT_FALSE(alone.bpm.isEmpty());
    // The vector has its full size before any thread starts, so each worker writes to its own
    // element without a lock and nothing is reallocated.
    std::vector<TempoAndKey> results(4);
    std::vector<std::thread> workers;
    // The index is captured by value because it changes while workers run; path and results are
    // shared by reference and outlive the threads.
    for (std::size_t i = 0; i < results.size(); ++i)
        workers.emplace_back([&, i] {
            results[i].bpm = _detect_bpm(path);
            results[i].key = _detect_key(path);
        });
    // Joining comes before the results are read, and destroying a thread that is still joinable
    // would end the program.
    for (std::thread& w : workers)
        w.join();
    for (const TempoAndKey& r : results) {
        EXPECT_EQ(r.bpm, alone.bpm);
        EXPECT_EQ(r.key, alone.key);
    }
}

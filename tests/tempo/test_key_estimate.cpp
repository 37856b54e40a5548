#include "audio/tempo_key.h"
#include "support/tempo_fixtures.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace selvane;

namespace {

std::vector<float> chord_signal(std::vector<int> notes)
{
    selvane::test::SynthTrack track;
    track.rate = ANALYSIS_RATE;
    track.seconds = 4.0;
    track.bpm = 100;
    track.channels = 2; // channel 1 has the chord without the clicks
    track.notes = std::move(notes);
    const std::vector<std::int16_t> frames = selvane::test::synth_frames(track);
    std::vector<float> chord;
    for (std::size_t i = 1; i < frames.size(); i += 2)
        chord.push_back(float(frames[i]) / 32768.0f);
    return chord;
}

} // namespace

TEST(Key, ChordsGiveTheirKey)
{
    struct Case {
        std::vector<int> notes; // MIDI: root an octave below, then the triad
        const char* key;
    };
    const Case cases[] = {
        {{48, 60, 64, 67}, "C"},  {{45, 57, 60, 64}, "Am"}, {{49, 61, 65, 68}, "C#"}, {{42, 54, 57, 61}, "F#m"},
        {{46, 58, 62, 65}, "A#"}, {{50, 62, 65, 69}, "Dm"}, {{43, 55, 59, 62}, "G"},  {{44, 56, 59, 63}, "G#m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_of_signal(chord_signal(c.notes)), QString::fromUtf8(c.key)) << c.key;
}

TEST(Key, ChromaWithoutEnergyOrShapeGivesNoKey)
{
    std::array<double, 12> silent{};
    EXPECT_EQ(key_from_chroma(silent), QString());
    silent.fill(0.9e-9);
    EXPECT_EQ(key_from_chroma(silent), QString());
    // Flat chroma: the correlation is undefined for every candidate.
    std::array<double, 12> flat{};
    flat.fill(0.25);
    EXPECT_EQ(key_from_chroma(flat), QString());
    EXPECT_EQ(key_of_signal(std::vector<float>(22050 * 2, 0.0f)), QString());
    EXPECT_EQ(key_of_signal(std::vector<float>{}), QString());
}

TEST(Key, ChromaOfAProfileIsItsKeyAndScaleDoesNotMatter)
{
    // A chroma that is exactly a rotated profile correlates 1.0 with it.
    for (std::size_t root = 0; root < 12; ++root) {
        std::array<double, 12> major{};
        std::array<double, 12> minor{};
        for (std::size_t i = 0; i < 12; ++i) {
            major[i] = 1e-3 * _KS_MAJOR[(i + 12 - root) % 12];
            minor[i] = 1e5 * _KS_MINOR[(i + 12 - root) % 12];
        }
        const QString name = QString::fromLatin1(_KEY_NAMES[root].data(), qsizetype(_KEY_NAMES[root].size()));
        EXPECT_EQ(key_from_chroma(major), name);
        EXPECT_EQ(key_from_chroma(minor), name + QLatin1Char('m'));
    }
}

/*
 * Renders a test track whose tempo and key are known in advance. render_song walks the frames
 * once: the time of a frame gives its beat and its place within the beat, the beat picks the
 * chord, and the drums are sines or noise fading out since the last beat or eighth. Noise is
 * seeded from the song alone, so the same song gives the same track.
 */
#include "bench_tempo_music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace selvane::bench {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

class Noise {
public:
    // The + 1 keeps seed 0 from giving state 0, which the shifts in next() would leave at 0 for
    // good.
    explicit Noise(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    double next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return double(state_ >> 11) / double(1ULL << 53) * 2.0 - 1.0;
    }

private:
    std::uint64_t state_;
};

double midi_hz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

struct Chord {
    int offset; // semitones above the key's root
    bool minor;
};

} // namespace

std::vector<float> render_song(const Song& song)
{
    static constexpr std::array<Chord, 4> MAJOR_PROGRESSION{{{0, false}, {7, false}, {9, true}, {5, false}}};
    static constexpr std::array<Chord, 4> MINOR_PROGRESSION{{{0, true}, {8, false}, {3, false}, {10, false}}};
    const auto& progression = song.minor ? MINOR_PROGRESSION : MAJOR_PROGRESSION;

    const auto frames = std::size_t(song.seconds * song.rate);
    const double beat = 60.0 / song.bpm;
    std::vector<float> out(frames * 2);
    Noise noise(std::uint64_t(song.bpm * 131 + song.root * 7 + (song.minor ? 1 : 0)));
    double previous_noise = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / song.rate;
        const double beats = t / beat;
        // At 120 bpm, t = 1.3 s is 2.6 beats: index 2, since_beat 0.3 s, since_eighth 0.05 s.
        const auto beat_index = std::int64_t(beats);
        const double since_beat = (beats - double(beat_index)) * beat;
        const double since_eighth = std::fmod(since_beat, beat / 2.0);
        // A chord lasts four beats: beat 21 gives 21 / 4 = 5 and 5 % 4 = 1, the second chord.
        const Chord& chord = progression[std::size_t((beat_index / 4) % 4)];

        const double n = noise.next();
        const double hiss = n - previous_noise; // a crude high-pass for the hi-hat
        previous_noise = n;

        const double kick_hz = 50.0 + 90.0 * std::exp(-since_beat / 0.03);
        const double kick = 0.8 * std::sin(TWO_PI * kick_hz * since_beat) * std::exp(-since_beat / 0.15);
        const bool backbeat = beat_index % 2 == 1;
        const double snare = backbeat ? 0.35 * n * std::exp(-since_beat / 0.08) : 0.0;
        const double hat = 0.12 * hiss * std::exp(-since_eighth / 0.02);

        // The remainder folds the chord root into notes 60 to 71: root 9 with offset 7 gives 60 +
        // 16 % 12 = 64.
        const int chord_root = 60 + (song.root + chord.offset) % 12;
        const int notes[3] = {chord_root, chord_root + (chord.minor ? 3 : 4), chord_root + 7};
        double pad = 0.0;
        for (int note : notes) {
            const double f = midi_hz(note);
            pad += std::sin(TWO_PI * f * t) + 0.3 * std::sin(TWO_PI * 2.0 * f * t);
        }
        const double bass = std::sin(TWO_PI * midi_hz(chord_root - 24) * t) * (0.6 + 0.4 * std::exp(-since_beat / 0.2));

        const double mid = kick + snare + 0.07 * pad + 0.25 * bass;
        out[2 * i] = float(std::clamp(mid + hat, -1.0, 1.0));
        out[2 * i + 1] = float(std::clamp(mid - 0.5 * hat, -1.0, 1.0));
    }
    return out;
}

} // namespace selvane::bench

#pragma once

#include <vector>

namespace selvane::bench {

// A drum-and-chords track: kick on every beat, snare on two and four, closed
// hi-hat on the eighths, a bass note and a sine pad on a four-bar progression
// of the key (I V vi IV in major, i VI III VII in minor).
struct Song {
    int bpm = 120;
    int root = 0; // pitch class, C = 0
    bool minor = false;
    double seconds = 240.0;
    int rate = 44100;
};

// Interleaved stereo float frames in [-1, 1].
std::vector<float> render_song(const Song& song);

} // namespace selvane::bench

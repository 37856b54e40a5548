#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace selvane::test {

// A synthetic track: a held chord of sines (MIDI notes) in every channel, with
// decaying noise clicks on every beat in channel 0 only. The same formula as
// synth() in tests/tempo/tools/make_reference.py, so the reference vectors
// computed there describe exactly the frames built here.
struct SynthTrack {
    int rate = 44100;
    int channels = 1;
    double seconds = 1.0;
    int bpm = 120;
    std::vector<int> notes;
};

// Interleaved 16-bit frames of the track.
std::vector<std::int16_t> synth_frames(const SynthTrack& track);

// Drums only, in every channel: a kick (a sine falling from 140 to 50 Hz) on
// every beat and, with `backbeat`, a noise snare on beats two and four. Beats
// fall at their exact times, between samples, as in real music.
struct DrumTrack {
    int rate = 44100;
    int channels = 2;
    double seconds = 20.0;
    double bpm = 128.0;
    bool backbeat = true;
    // Drum & bass instead: the kick on one and on the "and" of three, the
    // snare (with `backbeat`) still on two and four.
    bool two_step = false;
};

// Interleaved float frames of the track.
std::vector<float> drum_frames(const DrumTrack& track);

// Writes interleaved frames with libsndfile; `format` is a full SF_FORMAT_*
// value (container | encoding). Throws on error.
void write_audio(const QString& path, const std::vector<std::int16_t>& frames, int channels, int rate, int format);
void write_audio(const QString& path, const std::vector<float>& frames, int channels, int rate, int format);

// A reference file of tests/tempo/data: each line "name value value ..."; a
// name may repeat (values() gives all of its lines).
using Reference = QMultiMap<QString, QStringList>;
Reference read_reference(const QString& path);
std::vector<double> reference_numbers(const Reference& ref, const QString& item);

} // namespace selvane::test

#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace selvane {

struct MonoAudio {
    std::vector<float> samples;
    int sample_rate = 0;
};

// The first `max_seconds` of a file read through libsndfile as 32-bit float
// frames (the smaller of the header's frame count and sample rate times
// max_seconds, cut down to whole frames), each frame mixed down to the mean of
// its channels. Empty when the file cannot be opened or decoded. Never throws
// for a bad file; only running out of memory escapes.
std::optional<MonoAudio> read_mono_prefix(const QString& path, double max_seconds);

// The mix-down of read_mono_prefix for frames that arrive from elsewhere (a
// pass that reads the whole file for another purpose): it keeps the same
// frames and gives the same samples, whether the blocks come as 32-bit or
// 64-bit floats from libsndfile.
class MonoPrefix {
public:
    // Keeps the smaller of `header_frames` and rate times max_seconds frames.
    MonoPrefix(int rate, int channels, long long header_frames, double max_seconds);
    // False when there is no such prefix (no channels, no rate, a limit that
    // is not a number); add() then keeps nothing.
    bool usable() const { return wanted_ >= 0; }
    // Frames still wanted.
    long long missing() const { return usable() ? wanted_ - static_cast<long long>(audio_.samples.size()) : 0; }
    void add(const float* interleaved, std::size_t frames);
    void add(const double* interleaved, std::size_t frames);
    MonoAudio take() { return std::move(audio_); }

private:
    template <typename Sample> void mix(const Sample* interleaved, std::size_t frames);
    MonoAudio audio_;
    int channels_;
    long long wanted_ = -1;
};

} // namespace selvane

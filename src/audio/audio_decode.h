#pragma once

#include <QString>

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

} // namespace selvane

#include "audio/audio_decode.h"

#include "audio/pcm_stream.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace selvane {

namespace {

// Frames per read call: large enough to keep libsndfile's per-call cost away,
// small enough that the interleaved buffer stays far below the mono result.
constexpr sf_count_t READ_BLOCK_FRAMES = 16384;

} // namespace

MonoPrefix::MonoPrefix(int rate, int channels, long long header_frames, double max_seconds) : channels_(channels)
{
    if (channels < 1 || rate < 1)
        return;
    const double limit = std::floor(double(rate) * max_seconds);
    if (!(limit >= 0.0))
        return;
    wanted_ = std::max<long long>(header_frames, 0);
    if (limit < double(wanted_))
        wanted_ = static_cast<long long>(limit);
    audio_.sample_rate = rate;
    audio_.samples.reserve(static_cast<std::size_t>(wanted_));
}

template <typename Sample> void MonoPrefix::mix(const Sample* interleaved, std::size_t frames)
{
    const std::size_t take = std::min<std::size_t>(frames, static_cast<std::size_t>(std::max<long long>(missing(), 0)));
    if (take == 0)
        return;
    const std::size_t start = audio_.samples.size();
    audio_.samples.resize(start + take);
    float* out = audio_.samples.data() + start;
    const std::size_t channels = static_cast<std::size_t>(channels_);
    for (std::size_t f = 0; f < take; ++f) {
        const Sample* frame = interleaved + f * channels;
        // Each sample as the 32-bit float libsndfile would have handed out,
        // summed in double: the same mean whichever width the block has.
        double sum = 0.0;
        for (std::size_t c = 0; c < channels; ++c)
            sum += static_cast<float>(frame[c]);
        out[f] = float(sum / channels_);
    }
}

void MonoPrefix::add(const float* interleaved, std::size_t frames)
{
    mix(interleaved, frames);
}

void MonoPrefix::add(const double* interleaved, std::size_t frames)
{
    mix(interleaved, frames);
}

std::optional<MonoAudio> read_mono_prefix(const QString& path, double max_seconds)
{
    // Opened like every other read, so this open cannot disturb the error
    // that a parallel worker's failed open is reading.
    const SoundInput input(path);
    SNDFILE* file = input.get();
    if (!file)
        return std::nullopt;
    MonoPrefix prefix(input.rate(), input.channels(), input.frames(), max_seconds);
    if (!prefix.usable())
        return std::nullopt;
    std::vector<float> block(std::size_t(READ_BLOCK_FRAMES) * std::size_t(input.channels()));
    while (prefix.missing() > 0) {
        const sf_count_t ask = std::min<sf_count_t>(READ_BLOCK_FRAMES, prefix.missing());
        const sf_count_t got = sf_readf_float(file, block.data(), ask);
        if (got <= 0)
            break;
        prefix.add(block.data(), static_cast<std::size_t>(got));
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        return std::nullopt;
    return prefix.take();
}

} // namespace selvane

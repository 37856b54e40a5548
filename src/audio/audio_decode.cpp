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

std::optional<MonoAudio> read_mono_prefix(const QString& path, double max_seconds)
{
    // Opened like every other read, so this open cannot disturb the error
    // that a parallel worker's failed open is reading.
    const SoundInput input(path);
    SNDFILE* file = input.get();
    if (!file || input.channels() < 1 || input.rate() < 1)
        return std::nullopt;
    SF_INFO info{};
    info.samplerate = input.rate();
    info.channels = input.channels();
    info.frames = input.frames();

    const double limit = std::floor(double(info.samplerate) * max_seconds);
    if (!(limit >= 0.0))
        return std::nullopt;
    sf_count_t wanted = info.frames;
    if (limit < double(wanted))
        wanted = sf_count_t(limit);

    MonoAudio audio;
    audio.sample_rate = info.samplerate;
    audio.samples.reserve(std::size_t(std::max<sf_count_t>(wanted, 0)));
    const int channels = info.channels;
    std::vector<float> block(std::size_t(READ_BLOCK_FRAMES) * std::size_t(channels));
    sf_count_t done = 0;
    while (done < wanted) {
        const sf_count_t ask = std::min(READ_BLOCK_FRAMES, wanted - done);
        const sf_count_t got = sf_readf_float(file, block.data(), ask);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            const float* frame = block.data() + f * channels;
            double sum = 0.0;
            for (int c = 0; c < channels; ++c)
                sum += frame[c];
            audio.samples.push_back(float(sum / channels));
        }
        done += got;
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        return std::nullopt;
    return audio;
}

} // namespace selvane

#include "audio/audio_decode.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace selvane {

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// Frames per read call: large enough to keep libsndfile's per-call cost away,
// small enough that the interleaved buffer stays far below the mono result.
constexpr sf_count_t READ_BLOCK_FRAMES = 16384;

} // namespace

std::optional<MonoAudio> read_mono_prefix(const QString& path, double max_seconds)
{
    SF_INFO info{};
#ifdef _WIN32
    std::unique_ptr<SNDFILE, SndfileCloser> file(
        sf_wchar_open(reinterpret_cast<const wchar_t*>(path.utf16()), SFM_READ, &info));
#else
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
#endif
    if (!file || info.channels < 1 || info.samplerate < 1)
        return std::nullopt;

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
        const sf_count_t got = sf_readf_float(file.get(), block.data(), ask);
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
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        return std::nullopt;
    return audio;
}

} // namespace selvane

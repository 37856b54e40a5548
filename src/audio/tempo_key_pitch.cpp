#include "audio/stft.h"
#include "audio/tempo_key.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selvane {

namespace {

constexpr std::size_t KEY_WINDOW = 4096;
constexpr std::size_t KEY_HOP = 1024;
constexpr double CHROMA_LOW_HZ = 65.0;
constexpr double CHROMA_HIGH_HZ = 2100.0;
constexpr double SILENT_CHROMA = 1e-9;

double pearson(const std::array<double, 12>& x, const std::array<double, 12>& y)
{
    double mean_x = 0.0;
    double mean_y = 0.0;
    for (std::size_t i = 0; i < 12; ++i) {
        mean_x += x[i];
        mean_y += y[i];
    }
    mean_x /= 12.0;
    mean_y /= 12.0;
    double sxy = 0.0;
    double sxx = 0.0;
    double syy = 0.0;
    for (std::size_t i = 0; i < 12; ++i) {
        const double dx = x[i] - mean_x;
        const double dy = y[i] - mean_y;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // Flat chroma has no defined correlation: 0 / 0 gives NaN, which never wins.
    return sxy / std::sqrt(sxx * syy);
}

std::array<double, 12> normalised(const std::array<double, 12>& profile)
{
    const double top = *std::max_element(profile.begin(), profile.end());
    std::array<double, 12> out{};
    for (std::size_t i = 0; i < 12; ++i)
        out[i] = profile[i] / top;
    return out;
}

} // namespace

std::array<double, 12> chroma_of_signal(std::span<const float> signal)
{
    const std::size_t bins = KEY_WINDOW / 2 + 1;
    std::vector<double> sum(bins, 0.0);
    std::size_t frames = 0;
    for_each_stft_frame(signal, KEY_WINDOW, KEY_HOP, [&](std::span<const double> magnitudes) {
        for (std::size_t b = 0; b < bins; ++b)
            sum[b] += magnitudes[b];
        ++frames;
    });

    std::array<double, 12> chroma{};
    if (frames == 0)
        return chroma;
    for (std::size_t b = 0; b < bins; ++b) {
        const double f = double(b) * double(ANALYSIS_RATE) / double(KEY_WINDOW);
        if (f < CHROMA_LOW_HZ || f > CHROMA_HIGH_HZ)
            continue;
        const double midi = round_half_even(12.0 * std::log2(f / 440.0) + 69.0);
        const auto pitch_class = std::size_t(std::fmod(midi, 12.0));
        chroma[pitch_class] += sum[b] / double(frames);
    }
    return chroma;
}

QString key_from_chroma(const std::array<double, 12>& chroma)
{
    const double top = *std::max_element(chroma.begin(), chroma.end());
    if (!(top >= SILENT_CHROMA))
        return {};
    std::array<double, 12> x{};
    for (std::size_t i = 0; i < 12; ++i)
        x[i] = chroma[i] / top;

    const std::array<double, 12> major = normalised(_KS_MAJOR);
    const std::array<double, 12> minor = normalised(_KS_MINOR);
    double best = -std::numeric_limits<double>::infinity();
    QString key;
    for (std::size_t root = 0; root < 12; ++root) {
        for (const bool is_minor : {false, true}) {
            const std::array<double, 12>& profile = is_minor ? minor : major;
            std::array<double, 12> rotated{};
            for (std::size_t i = 0; i < 12; ++i)
                rotated[i] = profile[(i + 12 - root) % 12];
            const double score = pearson(x, rotated);
            if (score > best) {
                best = score;
                key = MusicalKey(int(root), is_minor).to_musical();
            }
        }
    }
    return key;
}

QString key_of_signal(std::span<const float> signal)
{
    return key_from_chroma(chroma_of_signal(signal));
}

} // namespace selvane

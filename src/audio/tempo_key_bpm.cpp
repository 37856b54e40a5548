#include "audio/stft.h"
#include "audio/tempo_key.h"

#include <algorithm>
#include <cstddef>

namespace selvane {

namespace {

constexpr std::size_t TEMPO_WINDOW = 1024;
constexpr std::size_t TEMPO_HOP = 256;
constexpr double ONSET_RATE = double(ANALYSIS_RATE) / double(TEMPO_HOP); // 86.1328125 per second
constexpr double BPM_PER_INVERSE_LAG = 60.0 * ONSET_RATE;                // 5167.96875
constexpr double SLOWEST_BPM = 60.0;
constexpr double FASTEST_BPM = 200.0;
constexpr double OCTAVE_LOW_BPM = 80.0;
constexpr double OCTAVE_HIGH_BPM = 160.0;
constexpr double OCTAVE_MIN_SHARE = 0.9;

// Autocorrelation at one lag: no mean removed, nothing normalised.
double autocorrelation(std::span<const double> onset, std::size_t lag)
{
    double sum = 0.0;
    for (std::size_t t = 0; t + lag < onset.size(); ++t)
        sum += onset[t] * onset[t + lag];
    return sum;
}

} // namespace

std::vector<double> onset_strength(std::span<const float> signal)
{
    std::vector<double> onset;
    std::vector<double> previous;
    onset.reserve(stft_frame_count(signal.size(), TEMPO_WINDOW, TEMPO_HOP));
    for_each_stft_frame(signal, TEMPO_WINDOW, TEMPO_HOP, [&](std::span<const double> magnitudes) {
        if (!previous.empty()) {
            double flux = 0.0;
            for (std::size_t b = 0; b < magnitudes.size(); ++b)
                flux += std::max(0.0, magnitudes[b] - previous[b]);
            onset.push_back(flux);
        }
        previous.assign(magnitudes.begin(), magnitudes.end());
    });
    return onset;
}

QString tempo_from_onsets(std::span<const double> onset)
{
    const std::size_t count = onset.size();
    if (count < 2)
        return {};
    const double min_lag = std::max(1.0, round_half_even(60.0 * ONSET_RATE / FASTEST_BPM));
    const double max_lag = std::min(round_half_even(60.0 * ONSET_RATE / SLOWEST_BPM), double(count - 1));
    if (min_lag >= max_lag)
        return {};

    // Only the lags of the range and the octave candidates are ever looked
    // at, so only those are summed instead of the whole autocorrelation.
    std::size_t peak_lag = std::size_t(min_lag);
    double peak = autocorrelation(onset, peak_lag);
    for (std::size_t lag = peak_lag + 1; lag <= std::size_t(max_lag); ++lag) {
        const double value = autocorrelation(onset, lag);
        if (value > peak) {
            peak = value;
            peak_lag = lag;
        }
    }
    // With no onset energy at the peak there is no periodicity to report.
    if (!(peak > 0.0))
        return {};

    double tempo = BPM_PER_INVERSE_LAG / double(peak_lag);
    for (double factor : {2.0, 0.5}) {
        const double candidate = tempo * factor;
        if (candidate < OCTAVE_LOW_BPM || candidate > OCTAVE_HIGH_BPM)
            continue;
        const double lag = round_half_even(BPM_PER_INVERSE_LAG / candidate);
        if (lag > 0.0 && lag < double(count) && autocorrelation(onset, std::size_t(lag)) >= OCTAVE_MIN_SHARE * peak) {
            tempo = candidate;
            break;
        }
    }
    return QString::number(static_cast<long long>(round_half_even(tempo)));
}

QString tempo_of_signal(std::span<const float> signal)
{
    return tempo_from_onsets(onset_strength(signal));
}

} // namespace selvane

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

QString tempo_from_onsets(std::span<const double> onset, TempoRange range)
{
    const std::size_t count = onset.size();
    if (count < 2)
        return {};
    const double min_lag = std::max(1.0, round_half_even(60.0 * ONSET_RATE / FASTEST_BPM));
    const double max_lag = std::min(round_half_even(60.0 * ONSET_RATE / SLOWEST_BPM), double(count - 1));
    if (min_lag >= max_lag)
        return {};

    // Only the lags of the range are ever looked at, so only those are summed
    // instead of the whole autocorrelation.
    const auto first = std::size_t(min_lag);
    std::vector<double> ac;
    for (std::size_t lag = first; lag <= std::size_t(max_lag); ++lag)
        ac.push_back(autocorrelation(onset, lag));
    // Among equal values the smallest lag wins.
    const std::size_t peak = std::size_t(std::max_element(ac.begin(), ac.end()) - ac.begin());
    // With no onset energy at the peak there is no periodicity to report.
    if (!(ac[peak] > 0.0))
        return {};

    // A beat rarely lasts a whole number of onset values (128 BPM is 40.37),
    // so the whole peak lag alone misses by a BPM or more. Its neighbours
    // must lie in the searched range: at either end the peak need not be a
    // maximum, and the parabola through it could land anywhere.
    double lag = double(first + peak);
    if (peak > 0 && peak + 1 < ac.size())
        lag += parabolic_peak_offset(ac[peak - 1], ac[peak], ac[peak + 1]);
    const double tempo = fold_octave(BPM_PER_INVERSE_LAG / lag, range);
    return QString::number(static_cast<long long>(round_half_even(tempo)));
}

double parabolic_peak_offset(double before, double at, double after)
{
    const double curvature = before - 2.0 * at + after;
    if (!(curvature < 0.0))
        return 0.0;
    return (before - after) / (2.0 * curvature);
}

double fold_octave(double bpm, TempoRange range)
{
    // With a snare on two and four the autocorrelation at one beat is only
    // about half of that at two beats, so a test of the octave's strength
    // against the peak keeps the halved tempo; the range alone decides.
    const auto inside = [&](double t) {
        const double shown = round_half_even(t);
        return shown >= range.low && shown <= range.high;
    };
    double folded = bpm;
    if (bpm < range.low)
        folded = bpm * 2.0;
    else if (bpm > range.high)
        folded = bpm * 0.5;
    return !inside(folded) && inside(bpm) ? bpm : folded;
}

QString tempo_of_signal(std::span<const float> signal, TempoRange range)
{
    return tempo_from_onsets(onset_strength(signal), range);
}

} // namespace selvane

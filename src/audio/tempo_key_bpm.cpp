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

struct AcPeak {
    double lag = 0.0;
};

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

namespace {

// A top of the autocorrelation: the vertex of the parabola through a whole
// lag and its neighbours, or the whole lag where it cannot be refined.
AcPeak vertex(double before, double at, double after, std::size_t lag)
{
    return {double(lag) + parabolic_peak_offset(before, at, after)};
}

// How much a top weighs: the autocorrelation summed over the five whole lags
// around it. A top a few values wide whose exact place falls between two
// whole lags loses height at both, and the parabola through them gives only
// part of it back; the sum hardly depends on where between them it falls.
double weight(std::span<const double> onset, double lag)
{
    const auto centre = std::size_t(round_half_even(lag));
    double sum = 0.0;
    for (std::size_t l = centre < 2 ? 1 : centre - 2; l <= centre + 2 && l < onset.size(); ++l)
        sum += autocorrelation(onset, l);
    return sum;
}

// The top of the autocorrelation within a lag of `near`, where the
// autocorrelation has one there: the largest of the three whole lags around
// it must stand above both of its neighbours. None where it still climbs at
// either side, or where fewer than half the envelope's values would overlap.
std::optional<AcPeak> peak_near(std::span<const double> onset, double near)
{
    const auto centre = std::size_t(round_half_even(near));
    if (centre < 3 || 2 * (centre + 2) > onset.size())
        return std::nullopt;
    double ac[5];
    for (std::size_t i = 0; i < 5; ++i)
        ac[i] = autocorrelation(onset, centre - 2 + i);
    const std::size_t top = std::size_t(std::max_element(ac + 1, ac + 4) - ac);
    if (!(ac[top] > ac[top - 1] && ac[top] > ac[top + 1]))
        return std::nullopt;
    return vertex(ac[top - 1], ac[top], ac[top + 1], centre - 2 + top);
}

// A top at an end of the lag range, where the autocorrelation may still
// climb past it: followed outwards for up to four lags to where it turns (a
// top is a few values wide) and placed by the parabola there; the end itself,
// whole, where it climbs on or the envelope has no further lag. A parabola
// through the end and a neighbour past it while it climbs could land
// anywhere (beats every 87 values would give lag 255).
AcPeak top_at_end(std::span<const double> onset, std::size_t end, std::ptrdiff_t outwards, double inner)
{
    auto lag = std::ptrdiff_t(end);
    double before = inner;
    double at = autocorrelation(onset, end);
    for (int followed = 0; followed <= 4; ++followed) {
        const std::ptrdiff_t next = lag + outwards;
        if (next < 1 || next >= std::ptrdiff_t(onset.size()))
            break;
        const double after = autocorrelation(onset, std::size_t(next));
        if (after <= at)
            return outwards > 0 ? vertex(before, at, after, std::size_t(lag))
                                : vertex(after, at, before, std::size_t(lag));
        before = at;
        at = after;
        lag = next;
    }
    return {double(end)};
}

} // namespace

std::optional<TempoEstimate> tempo_estimate(std::span<const double> onset)
{
    const std::size_t count = onset.size();
    if (count < 2)
        return std::nullopt;
    const double min_lag = std::max(1.0, round_half_even(60.0 * ONSET_RATE / FASTEST_BPM));
    const double max_lag = std::min(round_half_even(60.0 * ONSET_RATE / SLOWEST_BPM), double(count - 1));
    if (min_lag >= max_lag)
        return std::nullopt;

    // Only the lags of the range are ever looked at, so only those are summed
    // instead of the whole autocorrelation.
    const auto first = std::size_t(min_lag);
    std::vector<double> ac;
    for (std::size_t lag = first; lag <= std::size_t(max_lag); ++lag)
        ac.push_back(autocorrelation(onset, lag));

    // The candidates are the tops of the autocorrelation. A beat rarely lasts
    // a whole number of onset values (128 BPM is 40.37), so each top is
    // placed by the parabola through it and its neighbours and weighed by
    // the values around it: the whole lags alone favour the multiple of the
    // beat that happens to fall nearest a whole lag (three beats of 182.5 BPM
    // are 84.95 values, one beat 28.32). An end of the range counts when it
    // stands above its inner neighbour; its top may lie just past it (two
    // beats of 118.5 BPM are 87.23 values). Among equal weights the smallest
    // lag wins.
    std::optional<AcPeak> best;
    double best_weight = 0.0;
    const std::size_t last = ac.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        const bool above_before = i == 0 || ac[i] > ac[i - 1];
        const bool above_after = i == last || ac[i] >= ac[i + 1];
        if (!above_before || !above_after || !(ac[i] > 0.0))
            continue;
        AcPeak top;
        if (i == 0)
            top = top_at_end(onset, first, -1, ac[1]);
        else if (i == last)
            top = top_at_end(onset, first + last, +1, ac[last - 1]);
        else
            top = vertex(ac[i - 1], ac[i], ac[i + 1], first + i);
        const double w = weight(onset, top.lag);
        if (!best || w > best_weight) {
            best = top;
            best_weight = w;
        }
    }
    // With no onset energy at any top there is no periodicity to report.
    if (!best)
        return std::nullopt;

    // A parabola over a few values places the top to a tenth of a value or
    // so, a third of a BPM at fast tempos, which doubling makes twice as
    // much. The same beat recurs at two, four and eight times the lag, where
    // the same misplacement is a half, a quarter and an eighth of it.
    double lag = best->lag;
    for (int times = 2; times <= 8; times *= 2) {
        const auto later = peak_near(onset, lag * times);
        if (!later)
            break;
        lag = later->lag / times;
    }
    TempoEstimate estimate;
    estimate.bpm = BPM_PER_INVERSE_LAG / lag;
    // Half the lag: the beat of a track whose peak lies on two beats (a kick
    // on every beat under a snare on two and four), or an off-beat hi-hat.
    if (const auto half = peak_near(onset, lag / 2.0))
        estimate.half_strength = weight(onset, half->lag) / weight(onset, lag);
    return estimate;
}

QString tempo_from_onsets(std::span<const double> onset, TempoRange range)
{
    const std::optional<TempoEstimate> estimate = tempo_estimate(onset);
    if (!estimate)
        return {};
    const bool faster = estimate->half_strength >= DOUBLE_TIME_STRENGTH;
    return QString::number(static_cast<long long>(round_half_even(fold_octave(estimate->bpm, range, faster))));
}

double parabolic_peak_offset(double before, double at, double after)
{
    const double curvature = before - 2.0 * at + after;
    if (!(curvature < 0.0))
        return 0.0;
    return (before - after) / (2.0 * curvature);
}

double fold_octave(double bpm, TempoRange range, bool prefer_double)
{
    // With a snare on two and four the autocorrelation at one beat is only
    // about half of that at two beats, so a test of the octave's strength
    // against the peak keeps the halved tempo; the range alone decides. It
    // decides by the tempo as shown: 99.97 BPM shows as 100, inside 100-200,
    // and stays.
    const auto inside = [&](double t) {
        const double shown = round_half_even(t);
        return shown >= range.low && shown <= range.high;
    };
    if (inside(bpm)) {
        // On the lower bound of a range an octave wide its double shows
        // inside as well (100 and 200 in 100-200): only there does the
        // strength of the faster beat choose.
        return prefer_double && inside(bpm * 2.0) ? bpm * 2.0 : bpm;
    }
    // Once only, whatever comes of it (39 gives 78 in 80-160).
    if (round_half_even(bpm) < range.low)
        return bpm * 2.0;
    return bpm * 0.5;
}

QString tempo_of_signal(std::span<const float> signal, TempoRange range)
{
    return tempo_from_onsets(onset_strength(signal), range);
}

} // namespace selvane

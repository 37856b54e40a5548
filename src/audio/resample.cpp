#include "audio/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace selvane {

namespace {

constexpr double KAISER_BETA = 5.0;
constexpr int HALF_LENGTH_PER_RATE = 10;

// Modified Bessel function of the first kind, order 0, by its power series;
// for the arguments of a Kaiser window (at most beta) it converges in a few
// dozen terms to full double precision.
double bessel_i0(double x)
{
    const double q = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

} // namespace

std::vector<double> resample_filter(int up, int down)
{
    if (up < 1 || down < 1)
        throw std::invalid_argument("resampling factors must be at least 1");
    const std::int64_t max_rate = std::max(up, down);
    const std::int64_t half_len = HALF_LENGTH_PER_RATE * max_rate;
    const std::int64_t taps = 2 * half_len + 1;
    const double cutoff = 1.0 / double(max_rate);
    const double alpha = double(half_len);
    const double i0_beta = bessel_i0(KAISER_BETA);

    std::vector<double> h(static_cast<std::size_t>(taps));
    double sum = 0.0;
    for (std::int64_t n = 0; n < taps; ++n) {
        const double m = double(n) - alpha;
        const double r = m / alpha;
        const double window = bessel_i0(KAISER_BETA * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0_beta;
        h[std::size_t(n)] = cutoff * sinc(cutoff * m) * window;
        sum += h[std::size_t(n)];
    }
    for (double& v : h)
        v = v / sum * double(up);
    return h;
}

std::vector<float> resample_poly(std::span<const float> signal, int up, int down)
{
    if (up < 1 || down < 1)
        throw std::invalid_argument("resampling factors must be at least 1");
    const int g = std::gcd(up, down);
    up /= g;
    down /= g;
    if (up == 1 && down == 1)
        return {signal.begin(), signal.end()};

    const std::int64_t n_in = std::int64_t(signal.size());
    const std::int64_t n_out = (n_in * up + down - 1) / down;
    const std::vector<double> h = resample_filter(up, down);
    const std::int64_t taps = std::int64_t(h.size());
    const std::int64_t half_len = (taps - 1) / 2;

    // The filter is preceded by pre_pad zeros so that output sample n sits at
    // upsampled position (n + pre_remove) * down with the filter centred on it.
    const std::int64_t pre_pad = down - half_len % down;
    const std::int64_t pre_remove = (half_len + pre_pad) / down;

    // Polyphase banks: for phase p, the taps j (in padded-filter positions)
    // with j % up == p, stored reversed so that the inner loop walks the input
    // forwards. first[p] is the count r of the first tap j = p + r * up.
    std::vector<std::vector<double>> bank(static_cast<std::size_t>(up));
    std::vector<std::int64_t> first(static_cast<std::size_t>(up));
    for (std::int64_t p = 0; p < up; ++p) {
        std::int64_t r = p >= pre_pad ? 0 : (pre_pad - p + up - 1) / up;
        first[std::size_t(p)] = r;
        std::vector<double>& taps_p = bank[std::size_t(p)];
        for (std::int64_t j = p + r * up; j < pre_pad + taps; j += up)
            taps_p.push_back(h[std::size_t(j - pre_pad)]);
        std::reverse(taps_p.begin(), taps_p.end());
    }

    std::vector<float> out(static_cast<std::size_t>(n_out));
    for (std::int64_t n = 0; n < n_out; ++n) {
        const std::int64_t u = (n + pre_remove) * down;
        const std::int64_t p = u % up;
        const std::vector<double>& taps_p = bank[std::size_t(p)];
        const std::int64_t count = std::int64_t(taps_p.size());
        // Input index of the last reversed tap (the bank's first tap).
        const std::int64_t newest = (u - p) / up - first[std::size_t(p)];
        const std::int64_t oldest = newest - count + 1;
        const std::int64_t lo = std::max<std::int64_t>(oldest, 0);
        const std::int64_t hi = std::min<std::int64_t>(newest, n_in - 1);
        // Four partial sums break the chain of dependent additions, which
        // otherwise bounds the speed of this loop.
        const double* taps = taps_p.data() + (lo - oldest);
        const float* x = signal.data() + lo;
        const std::int64_t m = hi - lo + 1;
        double acc0 = 0.0, acc1 = 0.0, acc2 = 0.0, acc3 = 0.0;
        std::int64_t k = 0;
        for (; k + 4 <= m; k += 4) {
            acc0 += taps[k] * double(x[k]);
            acc1 += taps[k + 1] * double(x[k + 1]);
            acc2 += taps[k + 2] * double(x[k + 2]);
            acc3 += taps[k + 3] * double(x[k + 3]);
        }
        for (; k < m; ++k)
            acc0 += taps[k] * double(x[k]);
        out[std::size_t(n)] = float((acc0 + acc1) + (acc2 + acc3));
    }
    return out;
}

} // namespace selvane

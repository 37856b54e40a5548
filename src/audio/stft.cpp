#include "audio/stft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace selvane {

namespace {

// FFTW's planner is not thread-safe (executing a plan is); the estimators run
// on several worker threads at once.
std::mutex& planner_mutex()
{
    static std::mutex m;
    return m;
}

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};

class RealFft {
public:
    explicit RealFft(std::size_t n)
        : in_(static_cast<double*>(fftw_malloc(sizeof(double) * n))),
          out_(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1))))
    {
        if (!in_ || !out_)
            throw std::bad_alloc();
        std::lock_guard lock(planner_mutex());
        plan_ = fftw_plan_dft_r2c_1d(int(n), in_.get(), reinterpret_cast<fftw_complex*>(out_.get()), FFTW_ESTIMATE);
        if (!plan_)
            throw std::runtime_error("no FFT plan");
    }
    ~RealFft()
    {
        std::lock_guard lock(planner_mutex());
        fftw_destroy_plan(plan_);
    }
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    double* input() { return in_.get(); }
    const fftw_complex* output() const { return reinterpret_cast<const fftw_complex*>(out_.get()); }
    void execute() { fftw_execute(plan_); }

private:
    std::unique_ptr<double, FftwFree> in_;
    std::unique_ptr<void, FftwFree> out_;
    fftw_plan plan_ = nullptr;
};

} // namespace

std::size_t stft_frame_count(std::size_t length, std::size_t window, std::size_t hop)
{
    if (length == 0)
        return 0;
    const std::size_t extended = length + 2 * (window / 2);
    const std::size_t add = (hop - (extended - window) % hop) % hop % window;
    return (extended + add - window) / hop + 1;
}

void for_each_stft_frame(std::span<const float> signal, std::size_t window, std::size_t hop,
                         const std::function<void(std::span<const double> magnitudes)>& frame)
{
    if (window < 2 || window % 2 != 0 || hop < 1)
        throw std::invalid_argument("bad short-time spectrum geometry");
    const std::size_t frames = stft_frame_count(signal.size(), window, hop);
    if (frames == 0)
        return;

    std::vector<double> hann(window);
    for (std::size_t i = 0; i < window; ++i)
        hann[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(window));

    RealFft fft(window);
    const std::size_t bins = window / 2 + 1;
    std::vector<double> magnitudes(bins);
    const std::ptrdiff_t n = std::ptrdiff_t(signal.size());
    const std::ptrdiff_t half = std::ptrdiff_t(window / 2);
    double* in = fft.input();
    for (std::size_t t = 0; t < frames; ++t) {
        // Frame t covers signal samples [t * hop - half, t * hop + half).
        const std::ptrdiff_t start = std::ptrdiff_t(t * hop) - half;
        const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(start, 0);
        const std::ptrdiff_t hi = std::min<std::ptrdiff_t>(start + std::ptrdiff_t(window), n);
        std::fill(in, in + window, 0.0);
        for (std::ptrdiff_t k = lo; k < hi; ++k)
            in[k - start] = hann[std::size_t(k - start)] * double(signal[std::size_t(k)]);
        fft.execute();
        const fftw_complex* out = fft.output();
        for (std::size_t b = 0; b < bins; ++b)
            magnitudes[b] = std::sqrt(out[b][0] * out[b][0] + out[b][1] * out[b][1]);
        frame(magnitudes);
    }
}

} // namespace selvane

#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace selvane {

// Number of short-time frames for a signal of `length` samples: the signal is
// extended by window / 2 zeros at both ends and by further zeros at the end to
// complete the last frame (the framing of scipy.signal.stft with
// boundary='zeros', padded=True). An empty signal has no frames.
std::size_t stft_frame_count(std::size_t length, std::size_t window, std::size_t hop);

// Magnitudes of the one-sided spectra (window / 2 + 1 bins) of each frame, in
// frame order, handed to `frame` one at a time so that no spectrogram is ever
// held whole. Frame t is centred on sample t * hop and weighted by a periodic
// Hann window; the spectra are not scaled. `window` must be even and at least
// 2, `hop` at least 1.
void for_each_stft_frame(std::span<const float> signal, std::size_t window, std::size_t hop,
                         const std::function<void(std::span<const double> magnitudes)>& frame);

} // namespace selvane

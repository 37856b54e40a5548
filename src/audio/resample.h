#pragma once

#include <span>
#include <vector>

namespace selvane {

// The anti-aliasing low-pass of the polyphase resampler, designed the way the
// scientific Python stack's resample_poly does by default so that results can
// be cross-checked against it: a Kaiser-windowed sinc (beta 5.0) with
// 2 * 10 * max(up, down) + 1 taps, cut-off at 1 / max(up, down) of the Nyquist
// frequency, unit gain at DC, then scaled by `up`. `up` and `down` are the
// already reduced factors.
std::vector<double> resample_filter(int up, int down);

// Polyphase resampling by up / down (reduced by their greatest common divisor
// first): the signal is upsampled with zeros, filtered with resample_filter and
// decimated, with the filter centred on each output sample and zeros outside
// the signal. The result has ceil(n * up / down) samples; equal factors give a
// copy. Throws std::invalid_argument for factors below 1.
std::vector<float> resample_poly(std::span<const float> signal, int up, int down);

} // namespace selvane

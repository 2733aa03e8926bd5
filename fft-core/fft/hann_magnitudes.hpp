#pragma once
// Windowed magnitude spectrum for the tuner's analysis (off the audio
// thread: allocates and uses the recursive transform).
#include <cstddef>
#include <span>
#include <vector>

namespace fft_core::fft {

// N = the smallest power of two >= size (at least 2). The first
// min(N, samples) samples, mean removed and shaped by a symmetric Hann
// window, are zero-padded to N and transformed; returns N/2 + 1 magnitudes.
std::vector<float> hann_magnitudes(std::span<const float> samples, std::size_t size);

}  // namespace fft_core::fft

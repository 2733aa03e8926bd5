#pragma once
// Allocation-free power-of-two FFT of real signals, computed as a complex
// transform of half the size (even samples as real parts, odd samples as
// imaginary parts) and one split pass.
//
// Forward: X[k] = sum x[n] e^(-2 pi i k n / N) for k = 0..N/2, unscaled,
// as bins 0..N/2 in split real/imaginary arrays of length N/2 + 1 (bins 0
// and N/2 have zero imaginary parts). Inverse: the real signal whose
// forward transform is the given bins (scaled by 1/N, so it undoes the
// forward transform); the imaginary parts of bins 0 and N/2 are ignored.
//
// A PreparedRealFft is immutable after construction and may be shared by
// any number of threads.
#include <cstddef>
#include <span>
#include <vector>

#include "fft-core/fft/prepared_fft.hpp"

namespace fft_core::fft {

struct PreparedRealFft {
  std::size_t size = 0;  // N, a power of two >= 4
  PreparedFft half;      // the complex transform of N/2
  // cos/sin(2 pi k / N) for k = 0..N/4 (and zero padding after).
  std::vector<float> cos_table;
  std::vector<float> sin_table;
};

// Ends the thread unless n is a power of two >= 4 that fits 32-bit indices.
PreparedRealFft prepared_real_fft_new(std::size_t n);

// `signal` has length N, `re` and `im` length N/2 + 1 (else the thread
// ends); `signal` overlaps neither. Real-time safe.
void real_fft_forward(const PreparedRealFft& fft, std::span<const float> signal, std::span<float> re,
                      std::span<float> im);
// Overwrites `re` and `im` (they are the working space). `signal` has
// length N, or N/2 for the second half of the samples alone, and overlaps
// neither. Real-time safe.
void real_fft_inverse(const PreparedRealFft& fft, std::span<float> re, std::span<float> im, std::span<float> signal);

}  // namespace fft_core::fft

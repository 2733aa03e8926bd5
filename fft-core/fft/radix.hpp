#pragma once
// Recursive radix-2 complex FFT on split real/imaginary arrays.
//
// Allocates scratch at every recursion level and evaluates sine and cosine
// per butterfly: for use off the audio thread only (the tuner's analysis).
// Sign convention X[k] = sum x[n] e^(-2 pi i k n / N) forward, e^(+...)
// inverse; neither direction scales.
#include <span>

namespace fft_core::fft {

// Transforms `re`/`im` in place. Lengths 0 and 1 are left alone; unequal
// lengths or a length that is not a power of two end the thread.
void fft_in_place(std::span<float> re, std::span<float> im, bool inverse);

}  // namespace fft_core::fft

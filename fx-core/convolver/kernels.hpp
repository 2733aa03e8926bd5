#pragma once
// Vector kernels of the convolver: a dot product and a split-complex
// multiply-accumulate. The AVX forms are chosen at run time when the CPU
// has them; otherwise SSE (the x86-64 baseline). Real-time safe.
#include <cstddef>

namespace fx_core::convolver {

// sum a[i] * b[i] for i < n
float dot_product(const float* a, const float* b, std::size_t n);

// out[i] = sum over k < taps of h[k] * x[i + k], for i < count: a short FIR
// over a run of outputs, `x` holding count + taps - 1 inputs.
void fir_run(const float* h, std::size_t taps, const float* x, float* out, std::size_t count);

// acc += x * h over n bins, real and imaginary parts in separate arrays.
void complex_multiply_accumulate(float* acc_re, float* acc_im, const float* x_re, const float* x_im,
                                 const float* h_re, const float* h_im, std::size_t n);

}  // namespace fx_core::convolver

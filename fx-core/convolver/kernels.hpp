#pragma once
// Vector kernels of the convolver: a dot product, a short FIR over a run of
// outputs and a split-complex multiply-accumulate over many partitions. Each
// is written once on the shared vector types and run as AVX when the CPU has
// it, otherwise as SSE (the x86-64 baseline). Real-time safe.
#include <cstddef>

namespace fx_core::convolver {

// sum a[i] * b[i] for i < n
float dot_product(const float* a, const float* b, std::size_t n);

// out[i] = sum over k < taps of h[k] * x[i + k], for i < count: a short FIR
// over a run of outputs, `x` holding count + taps - 1 inputs.
void fir_run(const float* h, std::size_t taps, const float* x, float* out, std::size_t count);

// out[i] += y[i] for i < n.
void add_to(float* out, const float* y, std::size_t n);

// One side of a spectral product: `count` split-complex spectra, the first
// at `first`, each `step` floats after the one before (step may be
// negative); a spectrum holds its real parts, then at `im` floats on its
// imaginary parts.
struct SpectrumRun {
  const float* first;
  std::ptrdiff_t step;
};

// acc = sum over p < count of x_p * h_p (complex, bin by bin) for `bins`
// bins, a multiple of 8; acc holds the real parts, then at `im` floats on
// the imaginary parts, like every spectrum of x and h.
void spectral_sum(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins, std::size_t im);

}  // namespace fx_core::convolver

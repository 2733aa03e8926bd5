#pragma once
// Vector kernels of the convolver: a dot product, a short FIR over a run of
// outputs and a split-complex multiply-accumulate over many partitions. Each
// is written once on the shared vector types and run in the widest tier the
// CPU has: AVX-512 or AVX with fused multiply-add, AVX, else SSE (the x86-64
// baseline); the fused tiers round differently in the last bits, the same
// on every call. Real-time safe.
#include <cstddef>

namespace fx_core::convolver {

// sum a[i] * b[i] for i < n
float dot_product(const float* a, const float* b, std::size_t n);

// Outputs [first, first + count) of a block of `block` outputs of a short
// FIR: out[i] = sum over k < taps of h[k] * x[first + i + k] for i < count,
// `x` holding the block's block + taps - 1 inputs; those after
// x[first + count + taps - 2] may be stale (they are read, but reach no
// output asked for). Each output comes out bit for bit the same however the
// block is split into calls. Blocks of a power of two from 128 outputs
// (fewer on SSE) up to 256, with taps a multiple of the block, take
// fewer multiplies.
void fir_run(const float* h, std::size_t taps, const float* x, std::size_t block, std::size_t first, float* out,
             std::size_t count);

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

#pragma once
// Dot-product kernels of the oversampling FIR filters, shared by every
// oversampled processor (saturation, drive engine, harmonic drive).
//
// Two shapes of kernel: a dot product over a fixed count of floats (one
// output at a time, for per-sample paths), and a block FIR that computes
// many consecutive outputs at once (vectorised across outputs). The vector
// forms (SSE, AVX; no FMA, so no contraction) are one source instantiated
// per tier, chosen once at run time by the shared tier check
// (fft-core/fft/vector_ops.hpp); the scalar form is the reference. The
// block FIR sums every output in tap order in every form, so its results
// are bit-identical across forms; the vector dot products give each other's
// bits and differ from the scalar one only in summation order (a few units
// in the last place of the sum). Real-time safe: no allocation, no locks.
#include <cstddef>
#include <string_view>

namespace fx_core::saturation {

// Tap counts the kernels are specialised for. Callers pad shorter filters
// with zero taps (and readable zero-weighted samples) to these lengths.
inline constexpr std::size_t kFirDotShort = 24;
inline constexpr std::size_t kFirDotLong = 40;

struct FirKernels {
  std::string_view name;                               // "scalar", "sse" or "avx"
  float (*dot_short)(const float* a, const float* b);  // kFirDotShort terms
  float (*dot_long)(const float* a, const float* b);   // kFirDotLong terms
  // out[i] = sum over j < taps of h[j] * x[i + j], for i < n; `x` holds
  // n + taps - 1 readable samples, oldest first.
  void (*fir_block)(const float* x, const float* h, std::size_t taps, float* out, std::size_t n);
};

// The scalar reference, always available.
const FirKernels& fir_kernels_scalar();

// The SSE form (the x86-64 baseline), and the AVX form or null when this
// CPU lacks AVX (or RK_VECTOR_TIER caps the tier below it).
const FirKernels& fir_kernels_sse();
const FirKernels* fir_kernels_avx();

// The best form this CPU offers, chosen once on first use.
const FirKernels& fir_kernels();

}  // namespace fx_core::saturation

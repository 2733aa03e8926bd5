#pragma once
// Fused multiply-add (a * b + c rounded once) on the shared vector types,
// and the AVX and AVX-512 tiers that have it, chosen at run time by kHasFma
// beside kHasAvx (kHasAvx512) in the same way as the plain tiers. Kernels
// instantiated in all four tiers run the widest one through by_tier.
//
// The build never contracts a * b + c by itself, so only kernels that call
// fused_mul_add round differently in these tiers; the FFT does not use it.
// fused_mul_add is always inlined, and only into functions marked
// RK_AVX_FMA or RK_AVX512_FMA (any other use fails to compile).
#include "fft-core/fft/vector_ops.hpp"

#if !defined(__clang__)
#include <immintrin.h>  // declares the builtins below
#endif

#define RK_AVX_FMA __attribute__((target("avx,fma")))
#define RK_AVX512_FMA __attribute__((target("avx512f,avx512vl,fma")))

namespace fft_core::vec {

inline const bool kHasFma = rk::cpu::widest_tier() >= Tier::kAvxFma;

// The widest tier this CPU runs, under the test cap, read once.
inline const Tier kWidestTier = rk::cpu::widest_tier();

// Calls the entry of the widest tier (each one the kernel instantiated in a
// function with that tier's target attribute) with `args`.
template <class Avx512Fma, class AvxFma, class Avx, class Sse, class... Args>
auto by_tier(Avx512Fma avx512_fma, AvxFma avx_fma, Avx avx, Sse sse, Args... args) {
  switch (kWidestTier) {
    case Tier::kAvx512Fma: return avx512_fma(args...);
    case Tier::kAvxFma: return avx_fma(args...);
    case Tier::kAvx: return avx(args...);
    case Tier::kSse: break;
  }
  return sse(args...);
}

#if defined(__clang__)
// clang fuses the contracted expression where the target has FMA.
template <class V>
RK_INLINE V fused_mul_add(V a, V b, V c) {
#pragma clang fp contract(fast)
  return a * b + c;
}
#else
RK_INLINE V8 fused_mul_add(V8 a, V8 b, V8 c) { return __builtin_ia32_vfmaddps256(a, b, c); }
RK_INLINE V16 fused_mul_add(V16 a, V16 b, V16 c) {
  return __builtin_ia32_vfmaddps512_mask(a, b, c, static_cast<unsigned short>(-1), _MM_FROUND_CUR_DIRECTION);
}
#endif

}  // namespace fft_core::vec

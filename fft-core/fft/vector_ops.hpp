#pragma once
// Shared pieces of the vector kernels: GCC vector types of four, eight and
// sixteen floats (and two and four doubles), unaligned loads and stores,
// splats and broadcasts, and the run-time AVX and AVX-512 checks.
//
// Kernels are written once as always-inline templates on these types and
// instantiated inside a plain function (SSE, the x86-64 baseline) and
// inside functions marked RK_AVX (or RK_AVX512), chosen at run time by
// kHasAvx (kHasAvx512). Wide vectors therefore never cross a call boundary
// of a function compiled without them, which is why the ABI note (-Wpsabi)
// is silenced for the files that include this header.
#include <cstddef>
#include <type_traits>

#if !defined(__clang__)
#include <immintrin.h>  // declares the broadcast builtin below
#endif

#include "base/cpu_tier.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace fft_core::vec {

using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));
using V16 = float __attribute__((vector_size(64)));
using I4 = int __attribute__((vector_size(16)));
using I8 = int __attribute__((vector_size(32)));
using I16 = int __attribute__((vector_size(64)));
using D2 = double __attribute__((vector_size(16)));
using D4 = double __attribute__((vector_size(32)));

#define RK_AVX __attribute__((target("avx")))
// AVX-512: sixteen-float vectors, and 32 vector registers, so kernels that
// spill under AVX stay in registers.
#define RK_AVX512 __attribute__((target("avx512f,avx512vl")))
#define RK_INLINE __attribute__((always_inline)) inline

// Lane shuffles by an index vector. GCC has them built in; clang (the fuzz
// build) only takes literal indices, so there the lanes are picked one by one
// with the same meaning: one source takes indices modulo its lane count, two
// sources modulo twice that, the second source after the first.
#if defined(__clang__)
template <class V, class I>
RK_INLINE V lane_shuffle(V a, I m) {
  constexpr int n = sizeof(V) / sizeof(a[0]);
  V r;
  for (int k = 0; k < n; ++k) r[k] = a[m[k] & (n - 1)];
  return r;
}
template <class V, class I>
RK_INLINE V lane_shuffle(V a, V b, I m) {
  constexpr int n = sizeof(V) / sizeof(a[0]);
  V r;
  for (int k = 0; k < n; ++k) {
    const int i = m[k] & (2 * n - 1);
    r[k] = i < n ? a[i] : b[i - n];
  }
  return r;
}
#define RK_SHUFFLE(...) ::fft_core::vec::lane_shuffle(__VA_ARGS__)
#else
#define RK_SHUFFLE(...) __builtin_shuffle(__VA_ARGS__)
#endif

// The tiers the kernels may use, from the process's one reading of the
// processor (under the RK_VECTOR_TIER cap of the tests).
using rk::cpu::Tier;

inline const bool kHasAvx = rk::cpu::widest_tier() >= Tier::kAvx;
inline const bool kHasAvx512 = rk::cpu::widest_tier() == Tier::kAvx512Fma;

template <class V>
inline constexpr std::size_t kLanes = sizeof(V) / sizeof(float);

// x in every lane: lane 0 shuffled into all of them, one broadcast (a
// lane-by-lane fill compiles to masked inserts on AVX-512).
template <class V>
RK_INLINE V splat(float x) {
  using I = std::conditional_t<kLanes<V> == 16, I16, std::conditional_t<kLanes<V> == 8, I8, I4>>;
  V v{};
  v[0] = x;
  return RK_SHUFFLE(v, I{});
}

// *p in every lane. Eight floats take AVX's broadcast load, which needs no
// shuffle unit (from a register, AVX without AVX2 broadcasts through two
// shuffles); only for kernels inlined into AVX functions. The other widths
// and the clang build splat the loaded value, with the same lanes.
template <class V>
RK_INLINE V broadcast(const float* p) {
#if !defined(__clang__)
  if constexpr (kLanes<V> == 8) return __builtin_ia32_vbroadcastss256(p);
#endif
  return splat<V>(*p);
}

// A vector of floats (or doubles) from p, and back.
template <class V, class T>
RK_INLINE V load(const T* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof(V));
  return v;
}

template <class V, class T>
RK_INLINE void store(T* p, V v) {
  __builtin_memcpy(p, &v, sizeof(V));
}

}  // namespace fft_core::vec

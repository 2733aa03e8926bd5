#include "fx-core/convolver/kernels.hpp"

#include <algorithm>
#include <bit>

#include "fft-core/fft/vector_fma.hpp"

namespace fx_core::convolver {
namespace {

using fft_core::vec::broadcast;
using fft_core::vec::by_tier;
using fft_core::vec::fused_mul_add;
using fft_core::vec::kHasAvx;
using fft_core::vec::kLanes;
using fft_core::vec::load;
using fft_core::vec::store;
using fft_core::vec::V16;
using fft_core::vec::V4;
using fft_core::vec::V8;

template <class V>
RK_INLINE float lane_sum(V v) {
  float s = 0.0f;
  for (std::size_t i = 0; i < kLanes<V>; ++i) s += v[i];
  return s;
}

template <class V>
RK_INLINE float dot_lanes(const float* a, const float* b, std::size_t n) {
  constexpr std::size_t w = kLanes<V>;
  V s0 = {};
  V s1 = {};
  std::size_t i = 0;
  for (; i + 2 * w <= n; i += 2 * w) {
    s0 += load<V>(a + i) * load<V>(b + i);
    s1 += load<V>(a + i + w) * load<V>(b + i + w);
  }
  for (; i + w <= n; i += w) s0 += load<V>(a + i) * load<V>(b + i);
  float sum = lane_sum(s0 + s1);
  for (; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

// acc + a * b, rounded once in the fused tiers.
template <bool kFused, class V>
RK_INLINE V mul_add(V a, V b, V acc) {
  if constexpr (kFused) {
    return fused_mul_add(a, b, acc);
  } else {
    return acc + a * b;
  }
}

// out[i] += y[i] for i < n.
template <class V>
RK_INLINE void add_lanes(float* out, const float* y, std::size_t n) {
  constexpr std::size_t w = kLanes<V>;
  std::size_t i = 0;
  for (; i + w <= n; i += w) store(out + i, load<V>(out + i) + load<V>(y + i));
  for (; i < n; ++i) out[i] += y[i];
}

// The order in which an output meets the taps. With taps a multiple of
// 4 S (S the tier's lanes) it is k = t + S c, c ascending within t
// ascending: then the input vector of output vector j at tap t + S c is
// that of output vector j + c at tap t, so a group of outputs loads each
// input vector once per t and four taps. Else k ascending.
template <std::size_t S>
RK_INLINE bool strided_order(std::size_t taps) {
  return taps % (4 * S) == 0;
}

// J vectors of outputs (independent sums, so the additions overlap), each
// tap broadcast over them, in the order of a tier of S lanes.
template <class V, bool kFused, std::size_t J, std::size_t S>
RK_INLINE void fir_group(const float* h, std::size_t taps, const float* x, float* out) {
  constexpr std::size_t w = kLanes<V>;
  V acc[J];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < J; ++j) acc[j] = V{};
  if (!strided_order<S>(taps)) {
    for (std::size_t k = 0; k < taps; ++k) {
      const V hk = broadcast<V>(h + k);
#pragma GCC unroll 8
      for (std::size_t j = 0; j < J; ++j) acc[j] = mul_add<kFused>(hk, load<V>(x + k + j * w), acc[j]);
    }
  } else if constexpr (w == S) {
    for (std::size_t t = 0; t < S; ++t) {
      for (std::size_t c0 = 0; c0 < taps; c0 += 4 * S) {
        const float* xt = x + t + c0;
        V in[J + 3];
#pragma GCC unroll 16
        for (std::size_t d = 0; d < J + 3; ++d) in[d] = load<V>(xt + d * w);
#pragma GCC unroll 4
        for (std::size_t c = 0; c < 4; ++c) {
          const V hk = broadcast<V>(h + t + c0 + c * S);
#pragma GCC unroll 8
          for (std::size_t j = 0; j < J; ++j) acc[j] = mul_add<kFused>(hk, in[j + c], acc[j]);
        }
      }
    }
  } else {
    for (std::size_t t = 0; t < S; ++t) {
      for (std::size_t k = t; k < taps; k += S) {
        const V hk = broadcast<V>(h + k);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < J; ++j) acc[j] = mul_add<kFused>(hk, load<V>(x + k + j * w), acc[j]);
      }
    }
  }
#pragma GCC unroll 8
  for (std::size_t j = 0; j < J; ++j) store(out + j * w, acc[j]);
}

// Eight vectors of outputs at a time, then four, two, one (then one of
// eight floats where the vectors are wider), then single outputs. Every
// output takes the same operations in the same order wherever it falls.
template <class V, bool kFused>
RK_INLINE void fir_lanes(const float* h, std::size_t taps, const float* x, float* out, std::size_t count) {
  constexpr std::size_t w = kLanes<V>;
  std::size_t i = 0;
  for (; i + 8 * w <= count; i += 8 * w) fir_group<V, kFused, 8, w>(h, taps, x + i, out + i);
  for (; i + 4 * w <= count; i += 4 * w) fir_group<V, kFused, 4, w>(h, taps, x + i, out + i);
  for (; i + 2 * w <= count; i += 2 * w) fir_group<V, kFused, 2, w>(h, taps, x + i, out + i);
  for (; i + w <= count; i += w) fir_group<V, kFused, 1, w>(h, taps, x + i, out + i);
  if constexpr (w > 8) {
    for (; i + 8 <= count; i += 8) fir_group<V8, kFused, 1, w>(h, taps, x + i, out + i);
  }
  const bool strided = strided_order<w>(taps);
  for (; i < count; ++i) {
    float sum = 0.0f;
    for (std::size_t t = 0; t < (strided ? w : 1); ++t) {
      for (std::size_t k = t; k < taps; k += strided ? w : 1) {
        sum = kFused ? __builtin_fmaf(h[k], x[i + k], sum) : sum + h[k] * x[i + k];
      }
    }
    out[i] = sum;
  }
}

constexpr std::size_t kMaxSquare = 256;

// The smallest square block split into halves; smaller ones go direct,
// which is faster there: 128 outputs on the eight- and sixteen-lane tiers
// (the eight-lane ones broadcast their taps by a load), eight vectors on SSE.
template <class V>
inline constexpr std::size_t kSplitFrom = kLanes<V> >= 8 ? 128 : 8 * kLanes<V>;

// Outputs [lo, hi) of a square block of the FIR, n outputs of n taps (n a
// power of two; out and x indexed from the block's start), from three
// blocks of half the size, three quarters of the multiplies. With m = n / 2
// and lo, hi halves of h, both halves of the output share
// P = block(lo + hi, x + m):
//   out[i]     = P[i] + block(lo, x[j] - x[m + j])[i]
//   out[m + i] = P[i] + block(hi, x[2m + j] - x[m + j])[i].
// Output i reads no input after x[i + n - 1], and each output takes the
// same operations whatever range it is computed in, so a block split into
// several calls gives the same bits. `half` computes the half-size blocks
// (this function again, in the same tier); blocks below kSplitFrom go
// direct.
template <class V, bool kFused, class Half>
RK_INLINE void fir_square(const float* h, const float* x, float* out, std::size_t n, std::size_t lo, std::size_t hi,
                          Half half) {
  constexpr std::size_t w = kLanes<V>;
  if (n < kSplitFrom<V>) {
    fir_lanes<V, kFused>(h, n, x + lo, out + lo, hi - lo);
    return;
  }
  const std::size_t m = n / 2;
  float sum[kMaxSquare / 2];
  float lo_in[kMaxSquare];
  float hi_in[kMaxSquare];
  float shared[kMaxSquare / 2];
  for (std::size_t k = 0; k < m; k += w) store(sum + k, load<V>(h + k) + load<V>(h + m + k));
  std::size_t j = 0;
  for (; j + w <= n - 1; j += w) {
    const V mid = load<V>(x + m + j);
    store(lo_in + j, load<V>(x + j) - mid);
    store(hi_in + j, load<V>(x + n + j) - mid);
  }
  for (; j < n - 1; ++j) {
    lo_in[j] = x[j] - x[m + j];
    hi_in[j] = x[n + j] - x[m + j];
  }
  // The outputs wanted in each half, as ranges of the half-size blocks.
  const std::size_t low_end = std::min(hi, m);
  const std::size_t high_lo = std::max(lo, m) - m;
  const std::size_t high_hi = std::max(hi, m) - m;
  std::size_t shared_lo = m;
  std::size_t shared_hi = 0;
  if (lo < low_end) {
    shared_lo = lo;
    shared_hi = low_end;
  }
  if (high_lo < high_hi) {
    shared_lo = std::min(shared_lo, high_lo);
    shared_hi = std::max(shared_hi, high_hi);
  }
  half(sum, x + m, shared, m, shared_lo, shared_hi);
  if (lo < low_end) {
    half(h, lo_in, out, m, lo, low_end);
    add_lanes<V>(out + lo, shared + lo, low_end - lo);
  }
  if (high_lo < high_hi) {
    half(h + m, hi_in, out + m, m, high_lo, high_hi);
    add_lanes<V>(out + m + high_lo, shared + high_lo, high_hi - high_lo);
  }
}

// Outputs [first, first + count) of a block of `block` outputs: as square
// blocks where the block is one (taps a multiple of it, large enough to
// split), else direct.
template <class V, bool kFused, class Square>
RK_INLINE void fir_tier(const float* h, std::size_t taps, const float* x, std::size_t block, std::size_t first,
                        float* out, std::size_t count, Square square) {
  const bool squares = block >= kSplitFrom<V> && block <= kMaxSquare && std::has_single_bit(block) && taps % block == 0;
  if (!squares) {
    fir_lanes<V, kFused>(h, taps, x + first, out, count);
    return;
  }
  float sums[kMaxSquare];
  float part[kMaxSquare];
  square(h, x, sums, block, first, first + count);
  for (std::size_t k = block; k < taps; k += block) {
    square(h + k, x + k, part, block, first, first + count);
    add_lanes<V>(sums + first, part + first, count);
  }
  std::copy_n(sums + first, count, out);
}

// N vectors of bins over `count` partitions, the sums kept in registers
// until the last one; added to `acc` or written over it. The fused tiers
// keep the two products of each part in separate sums (shorter chains of
// dependent operations), joined at the end.
template <class V, bool kFused, std::size_t N>
RK_INLINE void spectral_chunk(float* acc, const float* xp, const float* hp, std::ptrdiff_t x_step,
                              std::ptrdiff_t h_step, std::size_t count, std::size_t im, bool add) {
  constexpr std::size_t w = kLanes<V>;
  V re[N];
  V ii[N];
  V re2[N];
  V ii2[N];
#pragma GCC unroll 4
  for (std::size_t j = 0; j < N; ++j) {
    re[j] = add ? load<V>(acc + j * w) : V{};
    ii[j] = add ? load<V>(acc + im + j * w) : V{};
    re2[j] = V{};
    ii2[j] = V{};
  }
  for (std::size_t p = 0; p < count; ++p, xp += x_step, hp += h_step) {
#pragma GCC unroll 4
    for (std::size_t j = 0; j < N; ++j) {
      const V xr = load<V>(xp + j * w);
      const V xi = load<V>(xp + im + j * w);
      const V hr = load<V>(hp + j * w);
      const V hi = load<V>(hp + im + j * w);
      if constexpr (kFused) {
        re[j] = fused_mul_add(xr, hr, re[j]);
        re2[j] = fused_mul_add(xi, hi, re2[j]);
        ii[j] = fused_mul_add(xr, hi, ii[j]);
        ii2[j] = fused_mul_add(xi, hr, ii2[j]);
      } else {
        re[j] += xr * hr - xi * hi;
        ii[j] += xr * hi + xi * hr;
      }
    }
  }
#pragma GCC unroll 4
  for (std::size_t j = 0; j < N; ++j) {
    if constexpr (kFused) {
      re[j] -= re2[j];
      ii[j] += ii2[j];
    }
    store(acc + j * w, re[j]);
    store(acc + im + j * w, ii[j]);
  }
}

// Partitions a few at a time (so the memory streams stay few enough to be
// prefetched), each group over all bins, four (AVX-512) or two vectors of
// bins at a time (then one, then eight bins where the vectors are wider).
template <class V, bool kFused>
RK_INLINE void spectral_lanes(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins,
                              std::size_t im) {
  constexpr std::size_t w = kLanes<V>;
  constexpr std::size_t kGroup = 8;
  for (std::size_t first = 0; first == 0 || first < count; first += kGroup) {
    const std::size_t group = std::min(kGroup, count - first);
    const float* xg = x.first + static_cast<std::ptrdiff_t>(first) * x.step;
    const float* hg = h.first + static_cast<std::ptrdiff_t>(first) * h.step;
    const bool add = first > 0;
    std::size_t k = 0;
    if constexpr (w == 16) {
      // 32 registers hold four vectors of bins' sums.
      for (; k + 4 * w <= bins; k += 4 * w) {
        spectral_chunk<V, kFused, 4>(acc + k, xg + k, hg + k, x.step, h.step, group, im, add);
      }
    }
    for (; k + 2 * w <= bins; k += 2 * w) {
      spectral_chunk<V, kFused, 2>(acc + k, xg + k, hg + k, x.step, h.step, group, im, add);
    }
    for (; k + w <= bins; k += w) {
      spectral_chunk<V, kFused, 1>(acc + k, xg + k, hg + k, x.step, h.step, group, im, add);
    }
    if constexpr (w > 8) {
      for (; k < bins; k += 8) spectral_chunk<V8, kFused, 1>(acc + k, xg + k, hg + k, x.step, h.step, group, im, add);
    }
  }
}

RK_AVX float dot_avx(const float* a, const float* b, std::size_t n) { return dot_lanes<V8>(a, b, n); }
float dot_sse(const float* a, const float* b, std::size_t n) { return dot_lanes<V4>(a, b, n); }

RK_AVX void add_avx(float* out, const float* y, std::size_t n) { add_lanes<V8>(out, y, n); }
void add_sse(float* out, const float* y, std::size_t n) { add_lanes<V4>(out, y, n); }

RK_AVX512_FMA void square_avx512_fma(const float* h, const float* x, float* out, std::size_t n, std::size_t lo,
                                     std::size_t hi) {
  fir_square<V16, true>(h, x, out, n, lo, hi, square_avx512_fma);
}
RK_AVX_FMA void square_avx_fma(const float* h, const float* x, float* out, std::size_t n, std::size_t lo,
                               std::size_t hi) {
  fir_square<V8, true>(h, x, out, n, lo, hi, square_avx_fma);
}
RK_AVX void square_avx(const float* h, const float* x, float* out, std::size_t n, std::size_t lo, std::size_t hi) {
  fir_square<V8, false>(h, x, out, n, lo, hi, square_avx);
}
void square_sse(const float* h, const float* x, float* out, std::size_t n, std::size_t lo, std::size_t hi) {
  fir_square<V4, false>(h, x, out, n, lo, hi, square_sse);
}

RK_AVX512_FMA void fir_avx512_fma(const float* h, std::size_t taps, const float* x, std::size_t block,
                                  std::size_t first, float* out, std::size_t count) {
  fir_tier<V16, true>(h, taps, x, block, first, out, count, square_avx512_fma);
}
RK_AVX_FMA void fir_avx_fma(const float* h, std::size_t taps, const float* x, std::size_t block, std::size_t first,
                            float* out, std::size_t count) {
  fir_tier<V8, true>(h, taps, x, block, first, out, count, square_avx_fma);
}
RK_AVX void fir_avx(const float* h, std::size_t taps, const float* x, std::size_t block, std::size_t first, float* out,
                    std::size_t count) {
  fir_tier<V8, false>(h, taps, x, block, first, out, count, square_avx);
}
void fir_sse(const float* h, std::size_t taps, const float* x, std::size_t block, std::size_t first, float* out,
             std::size_t count) {
  fir_tier<V4, false>(h, taps, x, block, first, out, count, square_sse);
}

RK_AVX512_FMA void spectral_avx512_fma(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins,
                                       std::size_t im) {
  spectral_lanes<V16, true>(acc, x, h, count, bins, im);
}
RK_AVX_FMA void spectral_avx_fma(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins,
                                 std::size_t im) {
  spectral_lanes<V8, true>(acc, x, h, count, bins, im);
}
RK_AVX void spectral_avx(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins,
                         std::size_t im) {
  spectral_lanes<V8, false>(acc, x, h, count, bins, im);
}
void spectral_sse(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins, std::size_t im) {
  spectral_lanes<V4, false>(acc, x, h, count, bins, im);
}

}  // namespace

float dot_product(const float* a, const float* b, std::size_t n) {
  return kHasAvx ? dot_avx(a, b, n) : dot_sse(a, b, n);
}

void fir_run(const float* h, std::size_t taps, const float* x, std::size_t block, std::size_t first, float* out,
             std::size_t count) {
  by_tier(fir_avx512_fma, fir_avx_fma, fir_avx, fir_sse, h, taps, x, block, first, out, count);
}

void add_to(float* out, const float* y, std::size_t n) { kHasAvx ? add_avx(out, y, n) : add_sse(out, y, n); }

void spectral_sum(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins, std::size_t im) {
  by_tier(spectral_avx512_fma, spectral_avx_fma, spectral_avx, spectral_sse, acc, x, h, count, bins, im);
}

}  // namespace fx_core::convolver

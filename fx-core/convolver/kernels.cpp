#include "fx-core/convolver/kernels.hpp"

#include <algorithm>

#include "fft-core/fft/vector_ops.hpp"

namespace fx_core::convolver {
namespace {

using fft_core::vec::kHasAvx;
using fft_core::vec::kLanes;
using fft_core::vec::load;
using fft_core::vec::store;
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

// Four vectors of outputs at a time (independent sums, so the additions
// overlap), each tap broadcast over them; then one vector at a time.
template <class V>
RK_INLINE std::size_t fir_lanes(const float* h, std::size_t taps, const float* x, float* out, std::size_t count) {
  constexpr std::size_t w = kLanes<V>;
  std::size_t i = 0;
  for (; i + 4 * w <= count; i += 4 * w) {
    V a0 = {};
    V a1 = {};
    V a2 = {};
    V a3 = {};
    const float* xi = x + i;
    for (std::size_t k = 0; k < taps; ++k) {
      const float hk = h[k];
      a0 += hk * load<V>(xi + k);
      a1 += hk * load<V>(xi + k + w);
      a2 += hk * load<V>(xi + k + 2 * w);
      a3 += hk * load<V>(xi + k + 3 * w);
    }
    store(out + i, a0);
    store(out + i + w, a1);
    store(out + i + 2 * w, a2);
    store(out + i + 3 * w, a3);
  }
  for (; i + w <= count; i += w) {
    V acc = {};
    for (std::size_t k = 0; k < taps; ++k) acc += h[k] * load<V>(x + i + k);
    store(out + i, acc);
  }
  return i;
}

// N vectors of bins over `count` partitions, the sums kept in registers
// until the last one; added to `acc` or written over it.
template <class V, std::size_t N>
RK_INLINE void spectral_chunk(float* acc, const float* xp, const float* hp, std::ptrdiff_t x_step,
                              std::ptrdiff_t h_step, std::size_t count, std::size_t im, bool add) {
  constexpr std::size_t w = kLanes<V>;
  V re[N];
  V ii[N];
#pragma GCC unroll 4
  for (std::size_t j = 0; j < N; ++j) {
    re[j] = add ? load<V>(acc + j * w) : V{};
    ii[j] = add ? load<V>(acc + im + j * w) : V{};
  }
  for (std::size_t p = 0; p < count; ++p, xp += x_step, hp += h_step) {
  #pragma GCC unroll 4
  for (std::size_t j = 0; j < N; ++j) {
      const V xr = load<V>(xp + j * w);
      const V xi = load<V>(xp + im + j * w);
      const V hr = load<V>(hp + j * w);
      const V hi = load<V>(hp + im + j * w);
      re[j] += xr * hr - xi * hi;
      ii[j] += xr * hi + xi * hr;
    }
  }
#pragma GCC unroll 4
  for (std::size_t j = 0; j < N; ++j) {
    store(acc + j * w, re[j]);
    store(acc + im + j * w, ii[j]);
  }
}

// Partitions a few at a time (so the memory streams stay few enough to be
// prefetched), each group over all bins, two vectors of bins at a time.
template <class V>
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
    for (; k + 2 * w <= bins; k += 2 * w) {
      spectral_chunk<V, 2>(acc + k, xg + k, hg + k, x.step, h.step, group, im, add);
    }
    for (; k < bins; k += w) spectral_chunk<V, 1>(acc + k, xg + k, hg + k, x.step, h.step, group, im, add);
  }
}

RK_AVX float dot_avx(const float* a, const float* b, std::size_t n) { return dot_lanes<V8>(a, b, n); }
float dot_sse(const float* a, const float* b, std::size_t n) { return dot_lanes<V4>(a, b, n); }

RK_AVX std::size_t fir_avx(const float* h, std::size_t taps, const float* x, float* out, std::size_t count) {
  return fir_lanes<V8>(h, taps, x, out, count);
}
std::size_t fir_sse(const float* h, std::size_t taps, const float* x, float* out, std::size_t count) {
  return fir_lanes<V4>(h, taps, x, out, count);
}

RK_AVX void spectral_avx(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins,
                         std::size_t im) {
  spectral_lanes<V8>(acc, x, h, count, bins, im);
}
void spectral_sse(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins, std::size_t im) {
  spectral_lanes<V4>(acc, x, h, count, bins, im);
}

}  // namespace

float dot_product(const float* a, const float* b, std::size_t n) {
  return kHasAvx ? dot_avx(a, b, n) : dot_sse(a, b, n);
}

void fir_run(const float* h, std::size_t taps, const float* x, float* out, std::size_t count) {
  std::size_t i = kHasAvx ? fir_avx(h, taps, x, out, count) : fir_sse(h, taps, x, out, count);
  for (; i < count; ++i) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < taps; ++k) sum += h[k] * x[i + k];
    out[i] = sum;
  }
}

void spectral_sum(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins, std::size_t im) {
  if (kHasAvx) {
    spectral_avx(acc, x, h, count, bins, im);
  } else {
    spectral_sse(acc, x, h, count, bins, im);
  }
}

}  // namespace fx_core::convolver

#include "fx-core/convolver/kernels.hpp"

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

// Two vectors of bins at a time over every partition, the sums kept in
// registers until the last partition.
template <class V>
RK_INLINE void spectral_lanes(float* acc, SpectrumRun x, SpectrumRun h, std::size_t count, std::size_t bins,
                              std::size_t im) {
  constexpr std::size_t w = kLanes<V>;
  std::size_t k = 0;
  for (; k + 2 * w <= bins; k += 2 * w) {
    V re0 = {};
    V im0 = {};
    V re1 = {};
    V im1 = {};
    const float* xp = x.first + k;
    const float* hp = h.first + k;
    for (std::size_t p = 0; p < count; ++p, xp += x.step, hp += h.step) {
      const V xr0 = load<V>(xp);
      const V xi0 = load<V>(xp + im);
      const V hr0 = load<V>(hp);
      const V hi0 = load<V>(hp + im);
      re0 += xr0 * hr0 - xi0 * hi0;
      im0 += xr0 * hi0 + xi0 * hr0;
      const V xr1 = load<V>(xp + w);
      const V xi1 = load<V>(xp + im + w);
      const V hr1 = load<V>(hp + w);
      const V hi1 = load<V>(hp + im + w);
      re1 += xr1 * hr1 - xi1 * hi1;
      im1 += xr1 * hi1 + xi1 * hr1;
    }
    store(acc + k, re0);
    store(acc + im + k, im0);
    store(acc + k + w, re1);
    store(acc + im + k + w, im1);
  }
  for (; k < bins; k += w) {
    V re = {};
    V ii = {};
    const float* xp = x.first + k;
    const float* hp = h.first + k;
    for (std::size_t p = 0; p < count; ++p, xp += x.step, hp += h.step) {
      const V xr = load<V>(xp);
      const V xi = load<V>(xp + im);
      const V hr = load<V>(hp);
      const V hi = load<V>(hp + im);
      re += xr * hr - xi * hi;
      ii += xr * hi + xi * hr;
    }
    store(acc + k, re);
    store(acc + im + k, ii);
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

#include "fx-core/convolver/kernels.hpp"

#include <immintrin.h>

#include "fft-core/fft/vector_ops.hpp"

namespace fx_core::convolver {
namespace {

using fft_core::vec::kHasAvx;
using fft_core::vec::load;
using fft_core::vec::store;
using fft_core::vec::V4;
using fft_core::vec::V8;

RK_AVX float dot_avx(const float* a, const float* b, std::size_t n) {
  __m256 s0 = _mm256_setzero_ps();
  __m256 s1 = _mm256_setzero_ps();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
    s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8)));
  }
  for (; i + 8 <= n; i += 8) {
    s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
  }
  const __m256 s = _mm256_add_ps(s0, s1);
  __m128 q = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
  q = _mm_add_ps(q, _mm_movehl_ps(q, q));
  q = _mm_add_ss(q, _mm_shuffle_ps(q, q, 1));
  float sum = _mm_cvtss_f32(q);
  for (; i < n; ++i) {
    sum += a[i] * b[i];
  }
  return sum;
}

float dot_sse(const float* a, const float* b, std::size_t n) {
  __m128 s0 = _mm_setzero_ps();
  __m128 s1 = _mm_setzero_ps();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
    s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4)));
  }
  __m128 q = _mm_add_ps(s0, s1);
  q = _mm_add_ps(q, _mm_movehl_ps(q, q));
  q = _mm_add_ss(q, _mm_shuffle_ps(q, q, 1));
  float sum = _mm_cvtss_f32(q);
  for (; i < n; ++i) {
    sum += a[i] * b[i];
  }
  return sum;
}

RK_AVX void cmac_avx(float* ar, float* ai, const float* xr, const float* xi, const float* hr, const float* hi,
                     std::size_t n) {
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256 a = _mm256_loadu_ps(xr + k);
    const __m256 b = _mm256_loadu_ps(xi + k);
    const __m256 c = _mm256_loadu_ps(hr + k);
    const __m256 d = _mm256_loadu_ps(hi + k);
    const __m256 re = _mm256_sub_ps(_mm256_mul_ps(a, c), _mm256_mul_ps(b, d));
    const __m256 im = _mm256_add_ps(_mm256_mul_ps(a, d), _mm256_mul_ps(b, c));
    _mm256_storeu_ps(ar + k, _mm256_add_ps(_mm256_loadu_ps(ar + k), re));
    _mm256_storeu_ps(ai + k, _mm256_add_ps(_mm256_loadu_ps(ai + k), im));
  }
  for (; k < n; ++k) {
    ar[k] += xr[k] * hr[k] - xi[k] * hi[k];
    ai[k] += xr[k] * hi[k] + xi[k] * hr[k];
  }
}

void cmac_sse(float* ar, float* ai, const float* xr, const float* xi, const float* hr, const float* hi,
              std::size_t n) {
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128 a = _mm_loadu_ps(xr + k);
    const __m128 b = _mm_loadu_ps(xi + k);
    const __m128 c = _mm_loadu_ps(hr + k);
    const __m128 d = _mm_loadu_ps(hi + k);
    const __m128 re = _mm_sub_ps(_mm_mul_ps(a, c), _mm_mul_ps(b, d));
    const __m128 im = _mm_add_ps(_mm_mul_ps(a, d), _mm_mul_ps(b, c));
    _mm_storeu_ps(ar + k, _mm_add_ps(_mm_loadu_ps(ar + k), re));
    _mm_storeu_ps(ai + k, _mm_add_ps(_mm_loadu_ps(ai + k), im));
  }
  for (; k < n; ++k) {
    ar[k] += xr[k] * hr[k] - xi[k] * hi[k];
    ai[k] += xr[k] * hi[k] + xi[k] * hr[k];
  }
}

// Eight outputs (or four) at a time, each tap broadcast over them.
template <class V>
RK_INLINE std::size_t fir_lanes(const float* h, std::size_t taps, const float* x, float* out, std::size_t count) {
  constexpr std::size_t w = fft_core::vec::kLanes<V>;
  std::size_t i = 0;
  for (; i + w <= count; i += w) {
    V acc = {};
    for (std::size_t k = 0; k < taps; ++k) acc += h[k] * load<V>(x + i + k);
    store(out + i, acc);
  }
  return i;
}

RK_AVX std::size_t fir_avx(const float* h, std::size_t taps, const float* x, float* out, std::size_t count) {
  return fir_lanes<V8>(h, taps, x, out, count);
}

std::size_t fir_sse(const float* h, std::size_t taps, const float* x, float* out, std::size_t count) {
  return fir_lanes<V4>(h, taps, x, out, count);
}

}  // namespace

void fir_run(const float* h, std::size_t taps, const float* x, float* out, std::size_t count) {
  std::size_t i = kHasAvx ? fir_avx(h, taps, x, out, count) : fir_sse(h, taps, x, out, count);
  for (; i < count; ++i) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < taps; ++k) sum += h[k] * x[i + k];
    out[i] = sum;
  }
}

float dot_product(const float* a, const float* b, std::size_t n) {
  return kHasAvx ? dot_avx(a, b, n) : dot_sse(a, b, n);
}

void complex_multiply_accumulate(float* acc_re, float* acc_im, const float* x_re, const float* x_im,
                                 const float* h_re, const float* h_im, std::size_t n) {
  if (kHasAvx) {
    cmac_avx(acc_re, acc_im, x_re, x_im, h_re, h_im, n);
  } else {
    cmac_sse(acc_re, acc_im, x_re, x_im, h_re, h_im, n);
  }
}

}  // namespace fx_core::convolver

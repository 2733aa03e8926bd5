#include "fx-core/saturation/fir_kernels.hpp"

#include <immintrin.h>

namespace fx_core::saturation {
namespace {

template <std::size_t N>
float dot_scalar(const float* a, const float* b) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < N; ++i) sum += a[i] * b[i];
  return sum;
}

template <std::size_t N>
__attribute__((target("sse4.1"))) float dot_sse41(const float* a, const float* b) {
  static_assert(N % 8 == 0);
  __m128 acc0 = _mm_setzero_ps();
  __m128 acc1 = _mm_setzero_ps();
  for (std::size_t i = 0; i < N; i += 8) {
    acc0 = _mm_add_ps(acc0, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
    acc1 = _mm_add_ps(acc1, _mm_mul_ps(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4)));
  }
  const __m128 acc = _mm_add_ps(acc0, acc1);
  const __m128 pairs = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
  return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 0x55)));
}

template <std::size_t N>
__attribute__((target("avx2"))) float dot_avx2(const float* a, const float* b) {
  static_assert(N % 8 == 0);
  __m256 acc = _mm256_setzero_ps();
  for (std::size_t i = 0; i < N; i += 8) {
    acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i)));
  }
  const __m128 quad = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
  const __m128 pairs = _mm_add_ps(quad, _mm_movehl_ps(quad, quad));
  return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 0x55)));
}

// Each output sums its taps in order from 0, in every form.
inline float fir_one(const float* x, const float* h, std::size_t taps) {
  float sum = 0.0f;
  for (std::size_t j = 0; j < taps; ++j) sum += h[j] * x[j];
  return sum;
}

void fir_block_scalar(const float* x, const float* h, std::size_t taps, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = fir_one(x + i, h, taps);
}

__attribute__((target("sse4.1"))) void fir_block_sse41(const float* x, const float* h, std::size_t taps, float* out,
                                                       std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128 a0 = _mm_setzero_ps();
    __m128 a1 = _mm_setzero_ps();
    for (std::size_t j = 0; j < taps; ++j) {
      const __m128 c = _mm_set1_ps(h[j]);
      a0 = _mm_add_ps(a0, _mm_mul_ps(c, _mm_loadu_ps(x + i + j)));
      a1 = _mm_add_ps(a1, _mm_mul_ps(c, _mm_loadu_ps(x + i + j + 4)));
    }
    _mm_storeu_ps(out + i, a0);
    _mm_storeu_ps(out + i + 4, a1);
  }
  for (; i < n; ++i) out[i] = fir_one(x + i, h, taps);
}

__attribute__((target("avx2"))) void fir_block_avx2(const float* x, const float* h, std::size_t taps, float* out,
                                                     std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256 a0 = _mm256_setzero_ps();
    __m256 a1 = _mm256_setzero_ps();
    for (std::size_t j = 0; j < taps; ++j) {
      const __m256 c = _mm256_set1_ps(h[j]);
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(c, _mm256_loadu_ps(x + i + j)));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(c, _mm256_loadu_ps(x + i + j + 8)));
    }
    _mm256_storeu_ps(out + i, a0);
    _mm256_storeu_ps(out + i + 8, a1);
  }
  for (; i < n; ++i) out[i] = fir_one(x + i, h, taps);
}

const FirKernels kScalar{"scalar", dot_scalar<kFirDotShort>, dot_scalar<kFirDotLong>, fir_block_scalar};
const FirKernels kSse41{"sse4.1", dot_sse41<kFirDotShort>, dot_sse41<kFirDotLong>, fir_block_sse41};
const FirKernels kAvx2{"avx2", dot_avx2<kFirDotShort>, dot_avx2<kFirDotLong>, fir_block_avx2};

bool cpu_has_sse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1") != 0;
}

bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

}  // namespace

const FirKernels& fir_kernels_scalar() { return kScalar; }

const FirKernels* fir_kernels_sse41() {
  static const bool has = cpu_has_sse41();
  return has ? &kSse41 : nullptr;
}

const FirKernels* fir_kernels_avx2() {
  static const bool has = cpu_has_avx2();
  return has ? &kAvx2 : nullptr;
}

const FirKernels& fir_kernels() {
  static const FirKernels& chosen = [] () -> const FirKernels& {
    if (const FirKernels* k = fir_kernels_avx2()) return *k;
    if (const FirKernels* k = fir_kernels_sse41()) return *k;
    return kScalar;
  }();
  return chosen;
}

}  // namespace fx_core::saturation

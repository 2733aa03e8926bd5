#include "fx-core/saturation/fir_kernels.hpp"

#include <xmmintrin.h>

#include "fft-core/fft/vector_ops.hpp"

namespace fx_core::saturation {
namespace {

using fft_core::vec::kHasAvx;
using fft_core::vec::kLanes;
using fft_core::vec::load;
using fft_core::vec::store;
using fft_core::vec::V4;
using fft_core::vec::V8;

template <std::size_t N>
float dot_scalar(const float* a, const float* b) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < N; ++i) sum += a[i] * b[i];
  return sum;
}

// Eight running sums (two vectors of four or one of eight), sum k taking
// the terms k, k + 8, ... in order; then the sums k and k + 4 are added,
// those of 0 and 2 and of 1 and 3, and the two results. Both widths give
// the same bits. The operand order of each step, which decides only which
// NaN comes out where two meet, is the one these kernels have always had.
template <class V, std::size_t N>
RK_INLINE float dot_lanes(const float* a, const float* b) {
  static_assert(N % 8 == 0);
  constexpr std::size_t w = kLanes<V>;
  constexpr std::size_t kVectors = 8 / w;
  V acc[kVectors] = {};
  for (std::size_t i = 0; i < N; i += 8) {
    for (std::size_t v = 0; v < kVectors; ++v) acc[v] = acc[v] + load<V>(b + i + v * w) * load<V>(a + i + v * w);
  }
  V4 quad;
  if constexpr (kVectors == 2) {
    quad = acc[0] + acc[1];
  } else {
    float sums[8];
    store(sums, acc[0]);
    quad = load<V4>(sums + 4) + load<V4>(sums);
  }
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

// Two vectors of outputs at a time, each tap broadcast over them, then the
// rest one by one.
template <class V>
RK_INLINE void fir_block_lanes(const float* x, const float* h, std::size_t taps, float* out, std::size_t n) {
  constexpr std::size_t w = kLanes<V>;
  std::size_t i = 0;
  for (; i + 2 * w <= n; i += 2 * w) {
    V a0 = {};
    V a1 = {};
    for (std::size_t j = 0; j < taps; ++j) {
      const float c = h[j];
      a0 = a0 + c * load<V>(x + i + j);
      a1 = a1 + c * load<V>(x + i + j + w);
    }
    store(out + i, a0);
    store(out + i + w, a1);
  }
  for (; i < n; ++i) out[i] = fir_one(x + i, h, taps);
}

template <std::size_t N>
float dot_sse(const float* a, const float* b) {
  return dot_lanes<V4, N>(a, b);
}

template <std::size_t N>
RK_AVX float dot_avx(const float* a, const float* b) {
  return dot_lanes<V8, N>(a, b);
}

void fir_block_sse(const float* x, const float* h, std::size_t taps, float* out, std::size_t n) {
  fir_block_lanes<V4>(x, h, taps, out, n);
}

RK_AVX void fir_block_avx(const float* x, const float* h, std::size_t taps, float* out, std::size_t n) {
  fir_block_lanes<V8>(x, h, taps, out, n);
}

const FirKernels kScalar{"scalar", dot_scalar<kFirDotShort>, dot_scalar<kFirDotLong>, fir_block_scalar};
const FirKernels kSse{"sse", dot_sse<kFirDotShort>, dot_sse<kFirDotLong>, fir_block_sse};
const FirKernels kAvx{"avx", dot_avx<kFirDotShort>, dot_avx<kFirDotLong>, fir_block_avx};

}  // namespace

const FirKernels& fir_kernels_scalar() { return kScalar; }

const FirKernels& fir_kernels_sse() { return kSse; }

const FirKernels* fir_kernels_avx() { return kHasAvx ? &kAvx : nullptr; }

const FirKernels& fir_kernels() {
  static const FirKernels& chosen = kHasAvx ? kAvx : kSse;
  return chosen;
}

}  // namespace fx_core::saturation

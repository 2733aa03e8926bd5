// Level 2: AVX2. Four pixels per step, widened to sixteen 16-bit lanes of one
// 256-bit register. Compiled with a target attribute and called only when
// the processor has AVX2.
#include <immintrin.h>

#include "raster-kit/color/kernels.hpp"

#define RK_AVX2 __attribute__((target("avx2")))

namespace raster_kit::color {
namespace {

RK_AVX2 inline __m256i load4(const std::uint32_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

RK_AVX2 inline void store4(std::uint32_t* p, __m128i v8) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v8); }

RK_AVX2 inline __m128i pack4(__m256i v16) {
  return _mm_packus_epi16(_mm256_castsi256_si128(v16), _mm256_extracti128_si256(v16, 1));
}

RK_AVX2 inline __m256i mul_div255(__m256i x, __m256i m) {
  const __m256i p = _mm256_add_epi16(_mm256_mullo_epi16(x, m), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(p, _mm256_set1_epi16(257));
}

RK_AVX2 inline __m256i inv_alpha(__m256i px16) {
  const __m256i mask = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6, 7,
                                        14, 15, 14, 15, 14, 15, 14, 15);
  return _mm256_sub_epi16(_mm256_set1_epi16(255), _mm256_shuffle_epi8(px16, mask));
}

// Four pixels (16-bit lanes) over four pixels, packed to bytes.
RK_AVX2 inline __m128i over4(__m256i s16, __m256i d16) {
  return _mm_adds_epu8(pack4(s16), pack4(mul_div255(d16, inv_alpha(s16))));
}

RK_AVX2 inline __m256i load8(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
RK_AVX2 inline void store8(std::uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
RK_AVX2 inline bool all_zero(__m256i v) { return _mm256_testz_si256(v, v) != 0; }

// Eight packed pixels: source over destination. Unpacking and packing work
// per 128-bit half alike, so the pixels come back in order.
RK_AVX2 inline __m256i over8(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = mul_div255(_mm256_unpacklo_epi8(d, zero), inv_alpha(_mm256_unpacklo_epi8(s, zero)));
  const __m256i hi = mul_div255(_mm256_unpackhi_epi8(d, zero), inv_alpha(_mm256_unpackhi_epi8(s, zero)));
  return _mm256_adds_epu8(s, _mm256_packus_epi16(lo, hi));
}

// An all-zero source leaves the destination as it is; layers are mostly
// such runs, so those skip reading and writing the destination.
RK_AVX2 void blend_row_over(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = load8(src + i);
    if (!all_zero(s)) store8(dst + i, over8(s, load8(dst + i)));
  }
  for (; i + 4 <= n; i += 4) store4(dst + i, over4(load4(src + i), load4(dst + i)));
  blend_pixels_tail(src + i, dst + i, n - i);
}

// Over an all-zero destination the colour itself is stored.
RK_AVX2 void blend_solid_row(std::uint32_t colour, std::uint32_t* dst, std::size_t n) {
  const __m256i s16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour)));
  const __m128i s8 = pack4(s16);
  const __m256i inv = inv_alpha(s16);
  const __m256i s32 = _mm256_set1_epi32(static_cast<int>(colour));
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i d = load8(dst + i);
    if (all_zero(d)) {
      store8(dst + i, s32);
      continue;
    }
    const __m256i lo = mul_div255(_mm256_unpacklo_epi8(d, zero), inv);
    const __m256i hi = mul_div255(_mm256_unpackhi_epi8(d, zero), inv);
    store8(dst + i, _mm256_adds_epu8(s32, _mm256_packus_epi16(lo, hi)));
  }
  for (; i + 4 <= n; i += 4) store4(dst + i, _mm_adds_epu8(s8, pack4(mul_div255(load4(dst + i), inv))));
  for (; i < n; ++i) dst[i] = blend_over(colour, dst[i]);
}

RK_AVX2 void blend_texel_row(const std::uint32_t* texels, std::uint32_t colour, std::uint32_t* dst, std::size_t n) {
  const __m256i c16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour)));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) store4(dst + i, over4(mul_div255(load4(texels + i), c16), load4(dst + i)));
  blend_texels_tail(texels + i, colour, dst + i, n - i);
}

// Bytes of four interpolated colours as sixteen 16-bit lanes, in pixel order.
RK_AVX2 inline __m256i lanes_to_16(__m128 p0, __m128 p1, __m128 p2, __m128 p3) {
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 k255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  const __m256 a = _mm256_min_ps(_mm256_max_ps(_mm256_set_m128(p1, p0), zero), one);
  const __m256 b = _mm256_min_ps(_mm256_max_ps(_mm256_set_m128(p3, p2), zero), one);
  const __m256i ia = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(a, k255), half));
  const __m256i ib = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(b, k255), half));
  // packs works per 128-bit half: pixels 0, 2 | 1, 3; put them in order.
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(ia, ib), 0xD8);
}

template <bool kBlend>
RK_AVX2 void shaded_row(std::uint32_t texel, Lanes& value, const Lanes& dx, std::uint32_t* dst, std::size_t n) {
  const __m256i t16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(texel)));
  const __m128 d = _mm_loadu_ps(dx.data());
  __m128 v = _mm_loadu_ps(value.data());
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 p1 = _mm_add_ps(v, d);
    const __m128 p2 = _mm_add_ps(p1, d);
    const __m128 p3 = _mm_add_ps(p2, d);
    const __m256i c = mul_div255(lanes_to_16(v, p1, p2, p3), t16);
    v = _mm_add_ps(p3, d);
    if constexpr (kBlend) {
      store4(dst + i, over4(c, load4(dst + i)));
    } else {
      store4(dst + i, pack4(c));
    }
  }
  _mm_storeu_ps(value.data(), v);
  shaded_pixel_tail(texel, value, dx, dst + i, n - i, kBlend);
}

const RowKernels kAvx2{"avx2", blend_row_over, blend_solid_row, blend_texel_row, shaded_row<true>, shaded_row<false>};

}  // namespace

const RowKernels& row_kernels_avx2() { return kAvx2; }

}  // namespace raster_kit::color

// Level 1: SSE4.1. Two pixels per step, widened to eight 16-bit lanes; the
// loops take two such steps per turn. Compiled with a target attribute and
// called only when the processor has SSE4.1.
#include <immintrin.h>

#include "raster-kit/color/kernels.hpp"

#define RK_SSE41 __attribute__((target("sse4.1")))

namespace raster_kit::color {
namespace {

RK_SSE41 inline __m128i load2(const std::uint32_t* p) {
  return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

RK_SSE41 inline void store2(std::uint32_t* p, __m128i v8) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v8); }

RK_SSE41 inline __m128i mul_div255(__m128i x, __m128i m) {
  const __m128i p = _mm_add_epi16(_mm_mullo_epi16(x, m), _mm_set1_epi16(128));
  return _mm_mulhi_epu16(p, _mm_set1_epi16(257));
}

RK_SSE41 inline __m128i inv_alpha(__m128i px16) {
  const __m128i mask = _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  return _mm_sub_epi16(_mm_set1_epi16(255), _mm_shuffle_epi8(px16, mask));
}

// Two pixels (16-bit lanes) over two pixels; the result packed to bytes in
// the low 64 bits.
RK_SSE41 inline __m128i over2(__m128i s16, __m128i d16) {
  const __m128i r = mul_div255(d16, inv_alpha(s16));
  return _mm_adds_epu8(_mm_packus_epi16(s16, s16), _mm_packus_epi16(r, r));
}

// Bytes of two interpolated colours (four float lanes each) as 16-bit lanes.
RK_SSE41 inline __m128i lanes_to_16(__m128 a, __m128 b) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 k255 = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  const __m128 ma = _mm_min_ps(_mm_max_ps(a, zero), one);
  const __m128 mb = _mm_min_ps(_mm_max_ps(b, zero), one);
  const __m128i ia = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(ma, k255), half));
  const __m128i ib = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(mb, k255), half));
  return _mm_packs_epi32(ia, ib);
}

// Two pixels, then the next two, of four loaded at once.
RK_SSE41 inline __m128i low2(__m128i v) { return _mm_cvtepu8_epi16(v); }
RK_SSE41 inline __m128i high2(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// 255 - alpha in all four 16-bit lanes of pixels 0, 1 (low) or 2, 3 (high),
// taken straight from the packed bytes.
RK_SSE41 inline __m128i inv_alpha_low(__m128i v8) {
  const __m128i mask = _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  return _mm_sub_epi16(_mm_set1_epi16(255), _mm_shuffle_epi8(v8, mask));
}
RK_SSE41 inline __m128i inv_alpha_high(__m128i v8) {
  const __m128i mask = _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
  return _mm_sub_epi16(_mm_set1_epi16(255), _mm_shuffle_epi8(v8, mask));
}

RK_SSE41 inline __m128i load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Over of two 16-bit-lane pixels, left unpacked: div255(d * (255 - a)).
RK_SSE41 inline __m128i scaled_dst(__m128i s16, __m128i d16) { return mul_div255(d16, inv_alpha(s16)); }

RK_SSE41 inline bool all_zero(__m128i v) { return _mm_testz_si128(v, v) != 0; }

// An all-zero source leaves the destination as it is: such runs skip it.
RK_SSE41 void blend_row_over(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = load4(src + i);
    if (all_zero(s)) continue;
    const __m128i d = load4(dst + i);
    const __m128i r = _mm_packus_epi16(mul_div255(low2(d), inv_alpha_low(s)), mul_div255(high2(d), inv_alpha_high(s)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s, r));
  }
  for (; i + 2 <= n; i += 2) store2(dst + i, over2(load2(src + i), load2(dst + i)));
  blend_pixels_tail(src + i, dst + i, n - i);
}

RK_SSE41 void blend_solid_row(std::uint32_t colour, std::uint32_t* dst, std::size_t n) {
  const __m128i s16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour)));
  const __m128i s8 = _mm_packus_epi16(s16, s16);
  const __m128i inv = inv_alpha(s16);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i d = load4(dst + i);
    if (all_zero(d)) {  // over nothing: the colour itself
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_set1_epi32(static_cast<int>(colour)));
      continue;
    }
    const __m128i a = mul_div255(low2(d), inv);
    const __m128i b = mul_div255(high2(d), inv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s8, _mm_packus_epi16(a, b)));
  }
  for (; i + 2 <= n; i += 2) {
    const __m128i a = mul_div255(load2(dst + i), inv);
    store2(dst + i, _mm_adds_epu8(s8, _mm_packus_epi16(a, a)));
  }
  for (; i < n; ++i) dst[i] = blend_over(colour, dst[i]);
}

RK_SSE41 void blend_texel_row(const std::uint32_t* texels, std::uint32_t colour, std::uint32_t* dst, std::size_t n) {
  const __m128i c16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour)));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i t = load4(texels + i), d = load4(dst + i);
    const __m128i m0 = mul_div255(low2(t), c16), m1 = mul_div255(high2(t), c16);
    const __m128i r = _mm_packus_epi16(scaled_dst(m0, low2(d)), scaled_dst(m1, high2(d)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(_mm_packus_epi16(m0, m1), r));
  }
  for (; i + 2 <= n; i += 2) store2(dst + i, over2(mul_div255(load2(texels + i), c16), load2(dst + i)));
  blend_texels_tail(texels + i, colour, dst + i, n - i);
}

template <bool kBlend>
RK_SSE41 void shaded_row(std::uint32_t texel, Lanes& value, const Lanes& dx, std::uint32_t* dst, std::size_t n) {
  const __m128i t16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(texel)));
  const __m128 d = _mm_loadu_ps(dx.data());
  __m128 v = _mm_loadu_ps(value.data());
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128 p1 = _mm_add_ps(v, d);
    const __m128i c = mul_div255(lanes_to_16(v, p1), t16);
    v = _mm_add_ps(p1, d);
    if constexpr (kBlend) {
      store2(dst + i, over2(c, load2(dst + i)));
    } else {
      store2(dst + i, _mm_packus_epi16(c, c));
    }
  }
  _mm_storeu_ps(value.data(), v);
  shaded_pixel_tail(texel, value, dx, dst + i, n - i, kBlend);
}

const RowKernels kSse41{"sse4.1",        blend_row_over,   blend_solid_row,
                        blend_texel_row, shaded_row<true>, shaded_row<false>};

}  // namespace

const RowKernels& row_kernels_sse41() { return kSse41; }

}  // namespace raster_kit::color

// Level 0: the x86-64 baseline. Rows of pixels are blended four at a time
// with SSE2 16-bit arithmetic; the shaded rows go one pixel per step.
#include <emmintrin.h>

#include "raster-kit/color/kernels.hpp"

namespace raster_kit::color {
namespace {

// div255(x * m) per 16-bit lane, for lanes x, m of at most 255.
inline __m128i mul_div255(__m128i x, __m128i m) {
  // The largest sum, 255 * 255 + 128 = 65153, still fits an unsigned 16-bit lane, so keeping only
  // the low half of the product loses nothing.
  const __m128i p = _mm_add_epi16(_mm_mullo_epi16(x, m), _mm_set1_epi16(128));
  // The high half of p * 257 is div255's shift by 16. For 200 * 100, p is 20128 and the result 78.
  // The multiply must be the unsigned one, since p can exceed 32767.
  return _mm_mulhi_epu16(p, _mm_set1_epi16(257));
}

// Each pixel's alpha in all four of its 16-bit lanes (two pixels a register).
inline __m128i splat_alpha(__m128i px16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF); }

// Each zero pixel compares to all ones, so the 16-bit byte mask is full only when all four pixels
// are zero.
inline bool all_zero(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF; }

// Four premultiplied pixels over four pixels.
inline __m128i over4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k255 = _mm_set1_epi16(255);
  // Interleaving with zero widens pixels 0 and 1 here and pixels 2 and 3 below; the final pack
  // puts them back in order.
  const __m128i inv_lo = _mm_sub_epi16(k255, splat_alpha(_mm_unpacklo_epi8(s, zero)));
  const __m128i inv_hi = _mm_sub_epi16(k255, splat_alpha(_mm_unpackhi_epi8(s, zero)));
  const __m128i lo = mul_div255(_mm_unpacklo_epi8(d, zero), inv_lo);
  const __m128i hi = mul_div255(_mm_unpackhi_epi8(d, zero), inv_hi);
  // Alpha needs no special cases to match blend_over: at 255 the destination term becomes 0 and
  // the source remains, at 0 the destination comes through unchanged and is added with saturation.
  return _mm_adds_epu8(s, _mm_packus_epi16(lo, hi));
}

void blend_row_over(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (all_zero(s)) continue;  // nothing to add: the destination stays
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(s, d));
  }
  blend_pixels_tail(src + i, dst + i, n - i);
}

void blend_solid_row(std::uint32_t colour, std::uint32_t* dst, std::size_t n) {
  const std::uint32_t a = colour >> 24;
  // An opaque colour replaces the row without reading the destination.
  if (a == 255) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = colour;
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_set1_epi32(static_cast<int>(colour));
  // One colour means one inverse alpha for every lane, so it is computed once outside the loop.
  const __m128i inv = _mm_set1_epi16(static_cast<short>(255 - a));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // The shortcut gives the same bytes as the full formula, whose destination term is 0 here.
    if (all_zero(d)) {  // over nothing: the colour itself
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    const __m128i lo = mul_div255(_mm_unpacklo_epi8(d, zero), inv);
    const __m128i hi = mul_div255(_mm_unpackhi_epi8(d, zero), inv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s, _mm_packus_epi16(lo, hi)));
  }
  for (; i < n; ++i) dst[i] = blend_over(colour, dst[i]);
}

void blend_texel_row(const std::uint32_t* texels, std::uint32_t colour, std::uint32_t* dst, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  // Holds the widened colour twice, so the same register multiplies both the low and the high pair
  // of texels.
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
    // The product is rounded to bytes before blending, as modulate does, and its alpha is scaled
    // too: texel and colour alphas of 128 give 64, so over4 keeps 191/255 of the destination.
    const __m128i m =
        _mm_packus_epi16(mul_div255(_mm_unpacklo_epi8(t, zero), c16), mul_div255(_mm_unpackhi_epi8(t, zero), c16));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), over4(m, d));
  }
  // At most three texels remain, and an n below 4 is handled entirely here.
  blend_texels_tail(texels + i, colour, dst + i, n - i);
}

void blend_shaded_row(std::uint32_t texel, Lanes& value, const Lanes& dx, std::uint32_t* dst, std::size_t n) {
  // The colour advances by one addition per pixel, so a row split over several calls with the same
  // value gives the same bytes as a single call.
  shaded_pixel_tail(texel, value, dx, dst, n, true);
}

void store_shaded_row(std::uint32_t texel, Lanes& value, const Lanes& dx, std::uint32_t* dst, std::size_t n) {
  shaded_pixel_tail(texel, value, dx, dst, n, false);
}

// Entries are matched to the fields of RowKernels by position. The two shaded functions share a
// signature, so swapping them would still compile.
const RowKernels kScalar{"scalar",        blend_row_over,   blend_solid_row,
                         blend_texel_row, blend_shaded_row, store_shaded_row};

}  // namespace

const RowKernels& row_kernels_scalar() { return kScalar; }

}  // namespace raster_kit::color

/*
 * Samples textures with nearest or linear filtering and three ways of wrapping. sample_texture
 * handles one coordinate pair in scalar code: it wraps the coordinates, finds the texels and mixes
 * them. The row and span functions share sample_run, which has a faster path for linear, clamped,
 * well-formed images and otherwise calls sample_texture per pixel. Both paths must give the same
 * bytes, so the weights, the order of the sums and the rounding in mix4 have to change together
 * with those in sample_texture.
 */
#include "raster-kit/texture/sample.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "raster-kit/color/pixel.hpp"
#include "raster-kit/programming_error.hpp"
#include "raster-kit/surface/saturate.hpp"

namespace raster_kit::texture {
namespace {

using renderer::TextureImage;
using renderer::TextureWrap;

// The options hold the filter in the low byte and the wrap in bits 16 to 23, so 0x010001 is linear
// with repeat.
TextureWrap wrap_of(const TextureImage& image) { return static_cast<TextureWrap>((image.options >> 16) & 0xFF); }
bool is_linear(const TextureImage& image) { return (image.options & 0xFF) != 0; }

// The result lies in 0 to 1 for finite input, with 1 included: a tiny negative t under repeat
// rounds up to 1 when 1 is added. Callers therefore still limit the index. fmod keeps the sign, so
// -0.25 becomes 0.75 under repeat, while mirrored goes through 1.75 to 0.25.
float wrap_unit(float t, TextureWrap wrap) {
  switch (wrap) {
    case TextureWrap::kRepeat: {
      const float r = std::fmod(t, 1.0f);
      return r < 0.0f ? r + 1.0f : r;
    }
    case TextureWrap::kMirroredRepeat: {
      float r = std::fmod(t, 2.0f);
      if (r < 0.0f) r += 2.0f;
      return r > 1.0f ? 2.0f - r : r;
    }
    case TextureWrap::kClampToEdge:
    // std::max returns its first argument when t is NaN, so the constant must come first for NaN
    // to end at 0.
    default: return std::min(1.0f, std::max(0.0f, t));
  }
}

std::int32_t saturate_i32(float f) { return surface::saturate_to<std::int32_t>(f); }

// floor(f) as i32 with saturation (NaN giving 0), without a library call on
// the baseline instruction set.
std::int32_t floor_i32(float f) {
  // The constant is the largest float below 2^31. Written as a negated test it also catches NaN,
  // which the cast below could not convert.
  if (!(std::fabs(f) < 2147483520.0f)) return saturate_i32(std::floor(f));
  const auto t = static_cast<std::int32_t>(f);
  // The cast drops the fraction towards zero, so -0.5 becomes 0 and needs the step down to -1.
  return static_cast<float>(t) > f ? t - 1 : t;
}

// i modulo `period`, made non-negative. Indices next to the texture (the
// usual case: -1 up to the size) need no division.
std::int64_t modulo(std::int64_t i, std::int64_t period) {
  if (i >= 0 && i < period) return i;
  if (i < 0 && i >= -period) return i + period;
  if (i >= period && i < 2 * period) return i - period;
  // The remainder takes the sign of i: -7 with period 5 gives -2, then 3.
  const std::int64_t m = i % period;
  return m < 0 ? m + period : m;
}

// The size must be above 0. Mirroring folds a double period: with size 5, index 5 becomes min(5,
// 4) = 4 and index -1 becomes min(9, 0) = 0, so the edge texel appears twice in a row.
std::int64_t wrap_index(std::int64_t i, std::int64_t size, std::int32_t last, TextureWrap wrap) {
  switch (wrap) {
    case TextureWrap::kRepeat: return modulo(i, size);
    case TextureWrap::kMirroredRepeat: {
      const std::int64_t period = 2 * size;
      const std::int64_t m = modulo(i, period);
      return std::min(m, period - 1 - m);
    }
    case TextureWrap::kClampToEdge:
    default: return std::clamp<std::int64_t>(i, 0, last);
  }
}

std::uint32_t texel(const TextureImage& image, std::int64_t column, std::int64_t row) {
  // A negative row or column turns into a huge unsigned number here, so the single comparison
  // below covers both ends.
  const auto index = static_cast<std::uint64_t>(row) * image.width + static_cast<std::uint64_t>(column);
  require(index < image.texel_count, "assertion failed: texel index < texel count");
  return image.texels[index];
}

}  // namespace

std::uint32_t sample_texture(const TextureImage& image, float u, float v) {
  const TextureWrap wrap = wrap_of(image);
  const bool linear = is_linear(image);
  // Negative zero compares equal to 0 and takes this way too. Repeat with linear is left out
  // because its sample at the corner mixes texels from opposite edges.
  if (u == 0.0f && v == 0.0f && !(wrap == TextureWrap::kRepeat && linear)) return image.texel_at_origin;

  const float x = wrap_unit(u, wrap) * image.size_x;
  const float y = wrap_unit(v, wrap) * image.size_y;
  if (!linear) {
    // A coordinate of 1 scales to the full size, one past the last texel, so it is pulled back: 5
    // becomes 4 in a texture 5 wide.
    const std::int32_t column = std::min(std::max(saturate_i32(x), 0), image.last_column);
    const std::int32_t row = std::min(std::max(saturate_i32(y), 0), image.last_row);
    return texel(image, column, row);
  }

  // Texel centres lie at halves, so the shift puts them on whole numbers: 1.8 becomes 1.3, which
  // is texel 1 with a fraction of 0.3.
  const float xs = x - 0.5f, ys = y - 0.5f;
  const std::int32_t x0 = floor_i32(xs), y0 = floor_i32(ys);
  const auto w = static_cast<std::int64_t>(image.width), h = static_cast<std::int64_t>(image.height);
  const std::int64_t cx0 = wrap_index(x0, w, image.last_column, wrap);
  // Widened before adding 1, as x0 may already be the largest 32-bit value.
  const std::int64_t cx1 = wrap_index(static_cast<std::int64_t>(x0) + 1, w, image.last_column, wrap);
  const std::int64_t cy0 = wrap_index(y0, h, image.last_row, wrap);
  const std::int64_t cy1 = wrap_index(static_cast<std::int64_t>(y0) + 1, h, image.last_row, wrap);

  const std::uint32_t p00 = texel(image, cx0, cy0);
  const float fx = xs - static_cast<float>(x0);
  const float fy = ys - static_cast<float>(y0);
  // Exactly on a centre the stored texel is returned as it is, and the neighbours are not read.
  if (fx == 0.0f && fy == 0.0f) return p00;
  const std::uint32_t p10 = texel(image, cx1, cy0);
  const std::uint32_t p01 = texel(image, cx0, cy1);
  const std::uint32_t p11 = texel(image, cx1, cy1);

  const float w00 = (1.0f - fx) * (1.0f - fy);
  const float w01 = (1.0f - fx) * fy;
  const float w10 = fx * (1.0f - fy);
  const float w11 = fy * fx;
  std::uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const float c00 = color::byte_unit(p00, c);
    const float c01 = color::byte_unit(p01, c);
    const float c10 = color::byte_unit(p10, c);
    const float c11 = color::byte_unit(p11, c);
    // The order of these sums decides the last bits of the result; mix4 adds in the same order.
    const float mixed = ((w00 * c00 + w01 * c01) + w10 * c10) + w11 * c11;
    // Adding 0.5 before the cast rounds to nearest. Full intensity gives 255.5, which the next
    // limit brings to 255.
    const float scaled = std::min(1.0f, std::max(0.0f, mixed)) * 255.0f + 0.5f;
    const auto b = static_cast<std::uint32_t>(std::min(255.0f, std::max(0.0f, scaled)));
    out |= b << (8 * c);
  }
  return out;
}

namespace {

// byte / 255 for the four bytes of a pixel: the correctly rounded quotient,
// the bits byte_unit reads from its table.
inline __m128 unit4(std::uint32_t p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), zero), zero);
  // Divides instead of multiplying by 1 / 255, because that reciprocal is itself rounded and could
  // change the last bit.
  return _mm_div_ps(_mm_cvtepi32_ps(b), _mm_set1_ps(255.0f));
}

// The bilinear mix of sample_texture, all four channels in one register:
// the same products and sums in the same order, so the same bytes.
inline std::uint32_t mix4(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01, std::uint32_t p11, float fx,
                          float fy) {
  const float w00 = (1.0f - fx) * (1.0f - fy);
  const float w01 = (1.0f - fx) * fy;
  const float w10 = fx * (1.0f - fy);
  const float w11 = fy * fx;
  const __m128 zero = _mm_setzero_ps();
  __m128 m = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w00), unit4(p00)), _mm_mul_ps(_mm_set1_ps(w01), unit4(p01)));
  m = _mm_add_ps(m, _mm_mul_ps(_mm_set1_ps(w10), unit4(p10)));
  m = _mm_add_ps(m, _mm_mul_ps(_mm_set1_ps(w11), unit4(p11)));
  // min(1, max(0, m)) * 255 + 0.5, then min(255, max(0, .)), truncated.
  m = _mm_min_ps(_mm_max_ps(m, zero), _mm_set1_ps(1.0f));
  m = _mm_add_ps(_mm_mul_ps(m, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
  // _mm_max_ps returns its second operand when one is NaN, so zero has to stay second to match the
  // scalar code.
  m = _mm_min_ps(_mm_max_ps(m, zero), _mm_set1_ps(255.0f));
  const __m128i i = _mm_cvttps_epi32(m);
  // The values are already within 0 to 255, so the saturating packs only narrow them, leaving the
  // four bytes in the low 32 bits.
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128())));
}

// One axis of a linear, clamped sample: the first texel index, the next one
// and the fraction between them.
struct LinearAxis {
  std::int64_t i0, i1;
  float f;
};

inline LinearAxis linear_axis(float t, float size, std::int32_t last) {
  const float s = std::min(1.0f, std::max(0.0f, t)) * size - 0.5f;
  const std::int32_t i = floor_i32(s);
  // The fraction comes from the index before clamping. At t = 0 and size 5, s is -0.5 and i is -1,
  // so both indices become 0 with a fraction of 0.5, and the texel is mixed with itself.
  return {std::clamp<std::int64_t>(i, 0, last), std::clamp<std::int64_t>(static_cast<std::int64_t>(i) + 1, 0, last),
          s - static_cast<float>(i)};
}

// Whether the texels the clamped indices reach are all in the image.
bool well_formed(const TextureImage& image) {
  // Dividing avoids the overflow that width * height could have, and the zero tests must come
  // first to protect the division. The fast path of sample_run relies on this check because it
  // reads texels without the bounds test in texel.
  return image.height != 0 && image.width != 0 && image.width <= image.texel_count / image.height &&
         image.last_column == static_cast<std::int64_t>(image.width) - 1 &&
         image.last_row == static_cast<std::int64_t>(image.height) - 1;
}

// Without kStepV, v is never written and its axis is computed once for the whole run.
template <bool kStepV>
void sample_run(const TextureImage& image, float& u, float& v, float du, float dv, std::uint32_t* out, std::size_t n) {
  if (!is_linear(image) || wrap_of(image) != TextureWrap::kClampToEdge || !well_formed(image)) {
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = sample_texture(image, u, v);
      u += du;
      if constexpr (kStepV) v += dv;
    }
    return;
  }
  const std::uint32_t* texels = image.texels.data();
  const std::uint64_t stride = image.width;
  LinearAxis y = linear_axis(v, image.size_y, image.last_row);
  for (std::size_t i = 0; i < n; ++i) {
    // The wrap is clamp on this path, so the exception for repeat in sample_texture is not needed.
    if (u == 0.0f && v == 0.0f) {
      out[i] = image.texel_at_origin;
    } else {
      const std::uint32_t* r0 = texels + static_cast<std::uint64_t>(y.i0) * stride;
      const std::uint32_t* r1 = texels + static_cast<std::uint64_t>(y.i1) * stride;
      const LinearAxis x = linear_axis(u, image.size_x, image.last_column);
      const std::uint32_t p00 = r0[x.i0];
      // As in sample_texture, a sample on a texel centre skips the mix. The second argument is the
      // neighbour in the same row, the third the one in the next row.
      out[i] = x.f == 0.0f && y.f == 0.0f ? p00 : mix4(p00, r0[x.i1], r1[x.i0], r1[x.i1], x.f, y.f);
    }
    // Stepping after the write leaves u at the pixel following the run, so a next run can continue
    // from it; with n = 0 it is unchanged.
    u += du;
    if constexpr (kStepV) {
      v += dv;
      y = linear_axis(v, image.size_y, image.last_row);
    }
  }
}

}  // namespace

// v is a local copy, there only to give sample_run something to refer to; the caller gets just u
// back.
void sample_texture_row(const TextureImage& image, float& u, float du, float v, std::uint32_t* out, std::size_t n) {
  sample_run<false>(image, u, v, du, 0.0f, out, n);
}

void sample_texture_span(const TextureImage& image, float& u, float& v, float du, float dv, std::uint32_t* out,
                         std::size_t n) {
  sample_run<true>(image, u, v, du, dv, out, n);
}

}  // namespace raster_kit::texture

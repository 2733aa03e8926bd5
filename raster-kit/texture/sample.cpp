#include "raster-kit/texture/sample.hpp"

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

TextureWrap wrap_of(const TextureImage& image) { return static_cast<TextureWrap>((image.options >> 16) & 0xFF); }
bool is_linear(const TextureImage& image) { return (image.options & 0xFF) != 0; }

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
    default:
      return std::min(1.0f, std::max(0.0f, t));
  }
}

std::int32_t saturate_i32(float f) { return surface::saturate_to<std::int32_t>(f); }

// floor(f) as i32 with saturation (NaN giving 0), without a library call on
// the baseline instruction set.
std::int32_t floor_i32(float f) {
  if (!(std::fabs(f) < 2147483520.0f)) return saturate_i32(std::floor(f));
  const auto t = static_cast<std::int32_t>(f);
  return static_cast<float>(t) > f ? t - 1 : t;
}

// i modulo `period`, made non-negative. Indices next to the texture (the
// usual case: -1 up to the size) need no division.
std::int64_t modulo(std::int64_t i, std::int64_t period) {
  if (i >= 0 && i < period) return i;
  if (i < 0 && i >= -period) return i + period;
  if (i >= period && i < 2 * period) return i - period;
  const std::int64_t m = i % period;
  return m < 0 ? m + period : m;
}

std::int64_t wrap_index(std::int64_t i, std::int64_t size, std::int32_t last, TextureWrap wrap) {
  switch (wrap) {
    case TextureWrap::kRepeat:
      return modulo(i, size);
    case TextureWrap::kMirroredRepeat: {
      const std::int64_t period = 2 * size;
      const std::int64_t m = modulo(i, period);
      return std::min(m, period - 1 - m);
    }
    case TextureWrap::kClampToEdge:
    default:
      return std::clamp<std::int64_t>(i, 0, last);
  }
}

std::uint32_t texel(const TextureImage& image, std::int64_t column, std::int64_t row) {
  const auto index = static_cast<std::uint64_t>(row) * image.width + static_cast<std::uint64_t>(column);
  require(index < image.texel_count, "assertion failed: texel index < texel count");
  return image.texels[index];
}

}  // namespace

std::uint32_t sample_texture(const TextureImage& image, float u, float v) {
  const TextureWrap wrap = wrap_of(image);
  const bool linear = is_linear(image);
  if (u == 0.0f && v == 0.0f && !(wrap == TextureWrap::kRepeat && linear)) return image.texel_at_origin;

  const float x = wrap_unit(u, wrap) * image.size_x;
  const float y = wrap_unit(v, wrap) * image.size_y;
  if (!linear) {
    const std::int32_t column = std::min(std::max(saturate_i32(x), 0), image.last_column);
    const std::int32_t row = std::min(std::max(saturate_i32(y), 0), image.last_row);
    return texel(image, column, row);
  }

  const float xs = x - 0.5f, ys = y - 0.5f;
  const std::int32_t x0 = floor_i32(xs), y0 = floor_i32(ys);
  const auto w = static_cast<std::int64_t>(image.width), h = static_cast<std::int64_t>(image.height);
  const std::int64_t cx0 = wrap_index(x0, w, image.last_column, wrap);
  const std::int64_t cx1 = wrap_index(static_cast<std::int64_t>(x0) + 1, w, image.last_column, wrap);
  const std::int64_t cy0 = wrap_index(y0, h, image.last_row, wrap);
  const std::int64_t cy1 = wrap_index(static_cast<std::int64_t>(y0) + 1, h, image.last_row, wrap);

  const std::uint32_t p00 = texel(image, cx0, cy0);
  const float fx = xs - static_cast<float>(x0);
  const float fy = ys - static_cast<float>(y0);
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
    const float mixed = ((w00 * c00 + w01 * c01) + w10 * c10) + w11 * c11;
    const float scaled = std::min(1.0f, std::max(0.0f, mixed)) * 255.0f + 0.5f;
    const auto b = static_cast<std::uint32_t>(std::min(255.0f, std::max(0.0f, scaled)));
    out |= b << (8 * c);
  }
  return out;
}

}  // namespace raster_kit::texture

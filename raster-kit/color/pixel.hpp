#pragma once
// The renderer's one pixel arithmetic: premultiplied alpha, products of two
// bytes divided by 255 with rounding to nearest, source-over with saturating
// addition on all four channels (alpha included). Bytes 0 to 2 are treated
// alike, so the same code serves RGBA and BGRA pixels. Every kernel level
// reproduces these functions bit for bit.
#include <algorithm>
#include <array>
#include <cstdint>

namespace raster_kit::color {

// One lane of an interpolated colour (nominally 0..1) to a byte: above 1
// (float error included) gives 255, below 0 or NaN gives 0.
inline std::uint32_t unit_to_byte(float v) {
  if (v > 1.0f) return 255;
  const float m = v > 0.0f ? v : 0.0f;
  const auto b = static_cast<std::uint32_t>(m * 255.0f + 0.5f);
  return std::min<std::uint32_t>(b, 255);
}

// Nearest integer to x / 255 for 0 <= x <= 65025.
constexpr std::uint32_t div255(std::uint32_t x) { return ((x + 128) * 257) >> 16; }
// The same value by shifts alone.
constexpr std::uint32_t div255_shifts(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

constexpr std::uint32_t channel(std::uint32_t p, int c) { return (p >> (8 * c)) & 0xFF; }

// Channel by channel div255(a_c * b_c), alpha included.
constexpr std::uint32_t modulate(std::uint32_t a, std::uint32_t b) {
  std::uint32_t out = 0;
  for (int c = 0; c < 4; ++c) out |= div255(channel(a, c) * channel(b, c)) << (8 * c);
  return out;
}

// Premultiplied source-over: src when its alpha is 255; otherwise each
// channel is min(255, src_c + div255(dst_c * (255 - alpha))). An alpha-0
// source is therefore added to the destination with saturation.
constexpr std::uint32_t blend_over(std::uint32_t src, std::uint32_t dst) {
  const std::uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) {
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= std::min<std::uint32_t>(255, channel(src, c) + channel(dst, c)) << (8 * c);
    return out;
  }
  const std::uint32_t inv = 255 - a;
  std::uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    out |= std::min<std::uint32_t>(255, channel(src, c) + div255(channel(dst, c) * inv)) << (8 * c);
  }
  return out;
}

// byte / 255.0f for every byte, the quotient itself (not a product with a
// reciprocal), so a look-up gives the bits of the division.
inline constexpr std::array<float, 256> kByteUnit = [] {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(i) / 255.0f;
  return t;
}();

inline float byte_unit(std::uint32_t p, int c) { return kByteUnit[channel(p, c)]; }

// Four lanes of a normalised colour (byte / 255, in storage order).
using Lanes = std::array<float, 4>;

inline Lanes unit_lanes(std::uint32_t p) {
  return {byte_unit(p, 0), byte_unit(p, 1), byte_unit(p, 2), byte_unit(p, 3)};
}

inline std::uint32_t lanes_to_pixel(const Lanes& v) {
  return unit_to_byte(v[0]) | unit_to_byte(v[1]) << 8 | unit_to_byte(v[2]) << 16 | unit_to_byte(v[3]) << 24;
}

inline void add_lanes(Lanes& v, const Lanes& d) {
  for (int c = 0; c < 4; ++c) v[c] += d[c];
}

}  // namespace raster_kit::color

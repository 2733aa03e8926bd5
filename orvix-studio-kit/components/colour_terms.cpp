/*
 * Fades and mixes colours channel by channel. fade turns a byte into linear light by table,
 * multiplies it and finds the resulting byte by binary search in a second table; both are built
 * once, on first use. mix works on the stored bytes directly.
 */
#include "orvix-studio-kit/components/colour_terms.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace orvix_studio_kit::components {
namespace {

// The kit's conversions, term for term, so that the tables hold its values.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float srgb_scaled(float linear) {
  return (linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f) * 255.0f;
}

// The negated test also sends NaN to 0.
std::uint8_t round_u8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

struct FadeTables {
  std::array<float, 256> linear{};     // each byte in linear light
  std::array<float, 255> threshold{};  // [b - 1]: the least linear value that rounds to byte b or more
};

FadeTables build_fade_tables() {
  FadeTables t;
  for (int v = 0; v < 256; ++v) t.linear[static_cast<std::size_t>(v)] = srgb_to_linear(static_cast<float>(v) / 255.0f);
  for (int b = 1; b < 256; ++b) {
    // Bisection over the bit patterns of the floats in [0, 1].
    std::uint32_t lo = std::bit_cast<std::uint32_t>(0.0f);
    std::uint32_t hi = std::bit_cast<std::uint32_t>(1.0f);
    const float wanted = static_cast<float>(b) - 0.5f;
    // Positive floats sort like their bit patterns. lo stays below the wanted half step and hi at
    // or above it, so once they are neighbours hi is the least float that rounds to b.
    while (hi - lo > 1) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (srgb_scaled(std::bit_cast<float>(mid)) >= wanted) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    t.threshold[static_cast<std::size_t>(b - 1)] = std::bit_cast<float>(hi);
  }
  return t;
}

const FadeTables& fade_tables() {
  static const FadeTables tables = build_fade_tables();
  return tables;
}

}  // namespace

// The number of thresholds not above x is the byte itself: 0 gives 0 and 1 gives 255. Alpha skips
// the tables and is scaled as a byte, so 200 at 0.5 gives 100.
Colour fade(Colour c, float f) {
  const FadeTables& t = fade_tables();
  const auto ch = [&](std::uint8_t v) {
    const float x = std::clamp(t.linear[v] * f, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::upper_bound(t.threshold.begin(), t.threshold.end(), x) - t.threshold.begin());
  };
  return Colour{ch(c.r), ch(c.g), ch(c.b), round_u8(static_cast<float>(c.a) * f)};
}

// Example: 100 and 200 at t 0.24 give 76 + 48 = 124.
Colour mix(Colour a, Colour b, float t) {
  const auto lerp = [t](std::uint8_t x, std::uint8_t y) {
    const float v = static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t;
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
  };
  return Colour{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

}  // namespace orvix_studio_kit::components

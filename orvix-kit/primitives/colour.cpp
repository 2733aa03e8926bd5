/*
 * Does the byte arithmetic of the kit's colours: blending, compositing, opacity, hex text and
 * readable text. The maths runs in float and returns to bytes by rounding to nearest. Stored bytes
 * already carry their alpha, so the conversions sit at the edges: the packed ImGui value starts
 * from unpremultiply, and interpolation ends in premultiply. The contrast search walks by repeated
 * interpolation, measuring luminance after each step.
 */
#include "orvix-kit/primitives/colour.hpp"

#include <algorithm>
#include <cmath>

namespace orvix_kit::primitives {
namespace {

// Clamps before the cast, since converting a float outside the byte's range is undefined.
std::uint8_t round_byte(float v) {
  // std::round takes halves away from zero.
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

float linearise(std::uint8_t byte) {
  const float c = static_cast<float>(byte) / 255.0f;
  // The straight piece covers only the darkest bytes: 10 is 0.0392 and takes it, 11 is 0.0431 and
  // takes the power curve.
  return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Colour premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 255) return Colour{r, g, b, 255};
  if (a == 0) return kTransparent;
  const float f = static_cast<float>(a) / 255.0f;
  return Colour{round_byte(r * f), round_byte(g * f), round_byte(b * f), a};
}

Colour unpremultiply(Colour c) {
  if (c.a == 255) return c;
  if (c.a == 0) return kTransparent;
  // Alpha 0 has returned above, so the division is defined. A byte larger than its alpha comes out
  // above 255 and is clamped.
  const float f = 255.0f / static_cast<float>(c.a);
  return Colour{round_byte(c.r * f), round_byte(c.g * f), round_byte(c.b * f), c.a};
}

std::uint32_t to_imgui_u32(Colour c) {
  const Colour s = unpremultiply(c);
  return static_cast<std::uint32_t>(s.r) | (static_cast<std::uint32_t>(s.g) << 8) |
         (static_cast<std::uint32_t>(s.b) << 16) | (static_cast<std::uint32_t>(s.a) << 24);
}

std::optional<Colour> colour_from_hex(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  std::uint8_t bytes[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_digit(text[i]);
    // The length is 6 or 8 here, so i + 1 stays in range. "80" gives 8 * 16 + 0 = 128, and six
    // digits leave alpha at its preset 255.
    const int lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Colour{bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string colour_to_hex(Colour c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (std::uint8_t byte : {c.r, c.g, c.b, c.a}) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

Colour colour_lerp(Colour a, Colour b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const auto mixed = [t](std::uint8_t x, std::uint8_t y) {
    return round_byte(static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t);
  };
  // Halfway from opaque white to transparent, all four bytes mix to 128; premultiply then brings
  // the colour bytes to 128 * 128 / 255 = 64.
  return premultiply(mixed(a.r, b.r), mixed(a.g, b.g), mixed(a.b, b.b), mixed(a.a, b.a));
}

Colour color_tint_blend(Colour base, Colour tint, float t) {
  const auto mixed = [t](std::uint8_t x, std::uint8_t y) {
    return round_byte(static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t);
  };
  return Colour{mixed(base.r, tint.r), mixed(base.g, tint.g), mixed(base.b, tint.b), 255};
}

float color_relative_luminance(Colour c) {
  return 0.2126f * linearise(c.r) + 0.7152f * linearise(c.g) + 0.0722f * linearise(c.b);
}

float contrast_ratio(float la, float lb) { return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f); }

Colour ensure_text_contrast(Colour text, Colour background) {
  const float lb = color_relative_luminance(background);
  const Colour target = lb > 0.4f ? kOpaqueBlack : kOpaqueWhite;
  for (int step = 0; step < 32; ++step) {
    if (contrast_ratio(color_relative_luminance(text), lb) >= 4.5f) return text;
    const Colour next = colour_lerp(text, target, 0.15f);
    // Rounding can stall the walk just short of the target: 252 towards 255 gives 252.45, which is
    // 252 again.
    if (next == text) return text;
    text = next;
  }
  return text;
}

Colour colour_over(Colour a, Colour b) {
  const auto channel = [&](std::uint8_t src, std::uint8_t dst) {
    const float v =
        std::round(static_cast<float>(dst) * static_cast<float>(255 - a.a) / 255.0f) + static_cast<float>(src);
    // A source byte above its own alpha can push the sum past 255, hence the cap. Source 100 at
    // alpha 128 over 200 gives 100 + 100 = 200.
    return static_cast<std::uint8_t>(std::min(v, 255.0f));
  };
  return Colour{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

Colour colour_scaled(Colour c, float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  return Colour{round_byte(c.r * f), round_byte(c.g * f), round_byte(c.b * f), round_byte(c.a * f)};
}

}  // namespace orvix_kit::primitives

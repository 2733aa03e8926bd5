#include "orvix-studio-kit/components/colour_terms.hpp"

#include <algorithm>
#include <cmath>

namespace orvix_studio_kit::components {
namespace {

std::uint8_t round_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

}  // namespace

Colour fade(Colour c, float f) {
  if (!(f > 0.0f)) return orvix_kit::primitives::kTransparent;
  if (f >= 1.0f) return c;
  const Colour u = orvix_kit::primitives::unpremultiply(c);
  return orvix_kit::primitives::premultiply(u.r, u.g, u.b, round_byte(c.a * f));
}

Colour mix(Colour a, Colour b, float t) {
  const auto lerp = [t](std::uint8_t x, std::uint8_t y) {
    return round_byte(static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t);
  };
  return Colour{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

}  // namespace orvix_studio_kit::components

#include "orvix-studio-kit/components/colour_terms.hpp"

#include <algorithm>
#include <cmath>

namespace orvix_studio_kit::components {

Colour mix(Colour a, Colour b, float t) {
  const auto lerp = [t](std::uint8_t x, std::uint8_t y) {
    const float v = static_cast<float>(x) * (1.0f - t) + static_cast<float>(y) * t;
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
  };
  return Colour{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

}  // namespace orvix_studio_kit::components

#pragma once
// f32 to an integer type, truncating toward zero and saturating at the
// type's limits; NaN gives 0.
#include <cmath>
#include <concepts>
#include <limits>

namespace raster_kit::surface {

template <std::integral Int>
Int saturate_to(float f) {
  if (std::isnan(f)) return 0;
  // The limits as floats: 2^bits of the type (exact), and its minimum.
  constexpr float kUpper = static_cast<float>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0f;
  constexpr float kLower = static_cast<float>(std::numeric_limits<Int>::min());
  if (f >= kUpper) return std::numeric_limits<Int>::max();
  if (f <= kLower) return std::numeric_limits<Int>::min();
  return static_cast<Int>(f);
}

}  // namespace raster_kit::surface

#pragma once
// Small rectangle helpers the widget painters share.
#include "orvix-kit/runtime/geometry.hpp"

namespace orvix_studio_kit::components {

// The same radius at every corner.
constexpr orvix_kit::runtime::CornerRadiusF corners(float r) { return {r, r, r, r}; }

// Whether two rectangles overlap (a widget outside the clip paints nothing).
constexpr bool rects_overlap(orvix_kit::runtime::Rect a, orvix_kit::runtime::Rect b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

}  // namespace orvix_studio_kit::components

#pragma once
// Points, rectangles, corner radii and shadows in points, as the kit's
// widgets and painter pass them.
#include <algorithm>
#include <cstdint>

#include "orvix-kit/primitives/colour.hpp"

namespace orvix_kit::runtime {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend constexpr bool operator==(Vec2, Vec2) = default;
};

struct Rect {
  Vec2 min;
  Vec2 max;

  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  // Edges count as inside.
  constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  constexpr Rect expanded(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
  constexpr Rect translated(Vec2 d) const { return {{min.x + d.x, min.y + d.y}, {max.x + d.x, max.y + d.y}}; }
  friend constexpr bool operator==(Rect, Rect) = default;
};

constexpr Rect rect_from_size(Vec2 min, Vec2 size) { return {min, {min.x + size.x, min.y + size.y}}; }

// Per-corner radii in whole points (north-west, north-east, south-west,
// south-east).
struct CornerRadius {
  std::uint8_t nw = 0;
  std::uint8_t ne = 0;
  std::uint8_t sw = 0;
  std::uint8_t se = 0;

  static constexpr CornerRadius same(std::uint8_t r) { return {r, r, r, r}; }
  friend constexpr bool operator==(CornerRadius, CornerRadius) = default;
};

// Per-corner radii in fractional points, for painting.
struct CornerRadiusF {
  float nw = 0.0f;
  float ne = 0.0f;
  float sw = 0.0f;
  float se = 0.0f;

  static constexpr CornerRadiusF from(CornerRadius r) {
    return {static_cast<float>(r.nw), static_cast<float>(r.ne), static_cast<float>(r.sw), static_cast<float>(r.se)};
  }
  constexpr CornerRadiusF grown(float d) const {
    return {std::max(0.0f, nw + d), std::max(0.0f, ne + d), std::max(0.0f, sw + d), std::max(0.0f, se + d)};
  }
  friend constexpr bool operator==(CornerRadiusF, CornerRadiusF) = default;
};

// A drop shadow: offset, blur width, spread, colour.
struct Shadow {
  std::int8_t offset_x = 0;
  std::int8_t offset_y = 0;
  std::uint8_t blur = 0;
  std::uint8_t spread = 0;
  primitives::Colour colour;
  friend constexpr bool operator==(Shadow, Shadow) = default;
};

// A stroke: width in points and colour.
struct Stroke {
  float width = 0.0f;
  primitives::Colour colour;
  friend constexpr bool operator==(Stroke, Stroke) = default;
};

enum class StrokeKind : std::uint8_t { inside, centred, outside };

}  // namespace orvix_kit::runtime

/*
 * Turns rectangles, corner radii and colours into painter calls, and returns early for shapes too
 * small to show. The gradient is the involved one: gradient_rows picks the heights, each height
 * becomes a left and a right vertex pulled in by the corner curve, and neighbouring rows are
 * joined by two triangles. The highlight and the shadow work out their colour or shape first and
 * then make a single painter call. Nothing is kept between calls.
 */
#include "orvix-kit/primitives/paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvix_kit::primitives {
namespace {

using runtime::CornerRadiusF;
using runtime::MeshVertex;
using runtime::Vec2;

// How far a rounded side is pulled in at distance d from the edge the corner touches, from the
// circle equation. With r = 10 and d = 2 it is 10 - sqrt(100 - 64) = 4; at d = 0 it is the whole
// radius, and from d = r on it is 0.
float corner_inset(float d, float r) {
  if (r > 0.2f && d < r) {
    return std::max(0.0f, r - std::sqrt(std::max(0.0f, r * r - (r - d) * (r - d))));
  }
  return 0.0f;
}

std::uint8_t round_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

}  // namespace

GradientRows gradient_rows(Rect rect, CornerRadius radius) {
  GradientRows rows;
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  (void)x0;
  (void)x1;
  // No radius may exceed half the shorter side, or the top and bottom arcs would overlap.
  const float m = std::max(0.0f, std::min(rect.width(), rect.height()) / 2.0f);
  const CornerRadiusF r = CornerRadiusF::from(radius);
  const float rnw = std::min(r.nw, m), rne = std::min(r.ne, m);
  const float rsw = std::min(r.sw, m), rse = std::min(r.se, m);
  const float rt = std::max(rnw, rne);
  const float rb = std::max(rsw, rse);
  constexpr float kPi = std::numbers::pi_v<float>;
  auto push = [&](float y) { rows.y[rows.count++] = y; };
  if (rt > 0.5f) {
    // Equal angle steps put the rows closest together near the edge, where the outline moves
    // sideways fastest. k = 0 is the edge itself and k = 8 the end of the arc.
    for (int k = 0; k <= 8; ++k) push(y0 + (1.0f - std::cos(static_cast<float>(k) * kPi / 16.0f)) * rt);
  } else {
    push(y0);
  }
  const float ya = std::min(y0 + rt, (y0 + y1) / 2.0f);
  // Keeps the straight middle from having a negative height when the arcs meet.
  const float yb = std::max(y1 - rb, ya);
  if (yb - ya > 1.0f) {
    // Both ends are left out. At height 40 with radius 8 the middle is 24 high, so its rows are
    // 0.75 apart.
    for (int j = 1; j <= 31; ++j) push(ya + (yb - ya) * static_cast<float>(j) / 32.0f);
  }
  if (rb > 0.5f) {
    for (int k = 0; k <= 8; ++k) push(y1 - (1.0f - std::sin(static_cast<float>(k) * kPi / 16.0f)) * rb);
  } else {
    push(y1);
  }
  rows.before_dedup = rows.count;
  std::sort(rows.y.begin(), rows.y.begin() + static_cast<std::ptrdiff_t>(rows.count));
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.count; ++i) {
    // Compacts in place, comparing with the last row kept. With radius 2 the second arc row lies
    // 0.04 below the first and is dropped.
    if (kept > 0 && rows.y[i] < rows.y[kept - 1] + 0.05f) continue;
    rows.y[kept++] = rows.y[i];
  }
  rows.count = kept;
  return rows;
}

void paint_gradient_rounded_rect(const KitPainter& painter, Rect rect, CornerRadius radius, Colour top, Colour bottom) {
  const float w = rect.width();
  const float h = rect.height();
  if (w <= 0.5f || h <= 0.5f) return;
  if (top == bottom) {
    painter.fill_rect(rect, CornerRadiusF::from(radius), top);
    return;
  }
  const GradientRows rows = gradient_rows(rect, radius);
  if (rows.count < 2) {
    painter.fill_rect(rect, CornerRadiusF::from(radius), top);
    return;
  }
  const float m = std::max(0.0f, std::min(w, h) / 2.0f);
  const CornerRadiusF rf = CornerRadiusF::from(radius);
  const float rnw = std::min(rf.nw, m), rne = std::min(rf.ne, m);
  const float rsw = std::min(rf.sw, m), rse = std::min(rf.se, m);
  const float cx = rect.centre().x;

  // Sized for the 49 rows gradient_rows can return and the 48 bands between them; a change to its
  // step counts must be carried over to these arrays.
  std::array<MeshVertex, 2 * 49> vertices{};
  std::array<std::uint16_t, 6 * 48> indices{};
  for (std::size_t i = 0; i < rows.count; ++i) {
    const float y = rows.y[i];
    const float t = std::clamp((y - rect.min.y) / std::max(h, 1.0f), 0.0f, 1.0f);
    // Smoothstep flattens the gradient at both ends: a quarter of the way down, s is 0.0625 * 2.5
    // = 0.156.
    const float s = t * t * (3.0f - 2.0f * t);
    const auto channel = [s](std::uint8_t a, std::uint8_t b) {
      return round_byte(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * s);
    };
    const Colour c{channel(top.r, bottom.r), channel(top.g, bottom.g), channel(top.b, bottom.b),
                   channel(top.a, bottom.a)};
    const float left_inset = std::max(corner_inset(y - rect.min.y, rnw), corner_inset(rect.max.y - y, rsw));
    const float right_inset = std::max(corner_inset(y - rect.min.y, rne), corner_inset(rect.max.y - y, rse));
    // The left side stops at the centre and the right side never passes the left, so a band cannot
    // turn inside out.
    const float left = std::min(rect.min.x + left_inset, cx);
    const float right = std::max(rect.max.x - right_inset, left);
    vertices[2 * i] = {Vec2{left, y}, c};
    vertices[2 * i + 1] = {Vec2{right, y}, c};
  }
  std::size_t n = 0;
  for (std::size_t k = 0; k + 1 < rows.count; ++k) {
    // Each row owns two vertices, left then right. Row 2 starts at vertex 4 and gives the
    // triangles 4, 5, 7 and 4, 7, 6.
    const auto b = static_cast<std::uint16_t>(2 * k);
    for (std::uint16_t x : {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 3), b,
                            static_cast<std::uint16_t>(b + 3), static_cast<std::uint16_t>(b + 2)}) {
      indices[n++] = x;
    }
  }
  painter.mesh(std::span(vertices.data(), 2 * rows.count), std::span(indices.data(), n));
}

// Undoes the alpha scaling first, so that premultiply applies the reduced alpha once. Stored bytes
// of 64 at alpha 128 go back to 128, the alpha becomes 70, and the colour bytes end at 35.
Colour inner_top_highlight_colour(Colour colour) {
  Colour c = colour;
  if (c.a < 255 && c.a > 0) {
    const auto up = [a = c.a](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * 255.0f / a + 0.5f, 0.0f, 255.0f));
    };
    c = Colour{up(c.r), up(c.g), up(c.b), c.a};
  }
  const auto a2 = static_cast<std::uint8_t>(std::round(static_cast<float>(c.a) * 0.55f));
  if (a2 == 255) return Colour{c.r, c.g, c.b, 255};
  return premultiply(c.r, c.g, c.b, std::max<std::uint8_t>(a2, 1));
}

void paint_inner_top_highlight(const KitPainter& painter, Rect rect, CornerRadius radius, Colour colour) {
  if (colour.a == 0 || rect.width() <= 4.0f || rect.height() <= 3.0f) return;
  // Starts past the corner arcs, and at least 2 points in even when the corners are square.
  const float left = rect.min.x + std::max<float>(radius.nw, 2.0f);
  const float right = rect.max.x - std::max<float>(radius.ne, 2.0f);
  if (right - left <= 2.0f) return;
  painter.line_segment({left, rect.min.y + 1.0f}, {right, rect.min.y + 1.0f},
                       runtime::Stroke{1.0f, inner_top_highlight_colour(colour)});
}

void paint_rect_drop_shadow(const KitPainter& painter, Rect rect, CornerRadius radius, Shadow shadow) {
  if (rect.width() <= 1.0f || rect.height() <= 1.0f || shadow.colour.a == 0) return;
  // Radii grow with the spread so the corners follow the enlarged shape. The sum is capped before
  // the cast: 250 + 10 gives 255, where a byte would wrap to 4.
  const auto grow = [s = shadow.spread](std::uint8_t r) { return static_cast<std::uint8_t>(std::min(255, r + s)); };
  const CornerRadius grown{grow(radius.nw), grow(radius.ne), grow(radius.sw), grow(radius.se)};
  const Rect shape = rect.translated({static_cast<float>(shadow.offset_x), static_cast<float>(shadow.offset_y)})
                         .expanded(static_cast<float>(shadow.spread));
  painter.feathered_rect(shape, CornerRadiusF::from(grown), static_cast<float>(shadow.blur), shadow.colour);
}

void ui_fill_rect_colour(const KitPainter& painter, Rect rect, std::uint8_t radius, Colour colour) {
  painter.fill_rect(rect, CornerRadiusF::from(CornerRadius::same(radius)), colour);
}

}  // namespace orvix_kit::primitives

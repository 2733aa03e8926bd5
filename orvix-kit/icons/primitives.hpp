#pragma once
// The drawing vocabulary of the glyphs. Coordinates, radii and lengths are in
// design units on the 20 x 20 grid unless named points; the canvas maps them
// to the screen.
#include <initializer_list>
#include <optional>
#include <span>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/painter.hpp"

namespace orvix_kit::icons {

using Pt = runtime::Vec2;
using Points = std::span<const Pt>;

inline constexpr float kStroke = 1.42f;  // outline and line width, design units

struct IconCanvas {
  runtime::KitPainter painter;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  float stroke_width = 0.0f;  // points
  primitives::Colour stroke_colour;
  float scale = 0.0f;  // points per design unit
  primitives::Colour fill_colour;

  Pt map(Pt p) const { return {origin_x + p.x * scale, origin_y + p.y * scale}; }
};

// The canvas for a rectangle, or nothing when it has no positive finite side.
std::optional<IconCanvas> icon_canvas(const runtime::KitPainter& painter, runtime::Rect rect,
                                      primitives::Colour colour);

// Corner rounding of a point list (design units) into out; returns the number
// of points written. out must hold six points per input point.
std::size_t round_corners(Points in, bool closed, float radius, std::span<Pt> out);

void icon_polyline(const IconCanvas& c, Points points, float radius);
void icon_polygon(const IconCanvas& c, Points points, float radius);
void icon_polygon_fill(const IconCanvas& c, Points points, float radius);
inline void icon_polyline(const IconCanvas& c, std::initializer_list<Pt> p, float radius) {
  icon_polyline(c, Points(p.begin(), p.size()), radius);
}
inline void icon_polygon(const IconCanvas& c, std::initializer_list<Pt> p, float radius) {
  icon_polygon(c, Points(p.begin(), p.size()), radius);
}
inline void icon_polygon_fill(const IconCanvas& c, std::initializer_list<Pt> p, float radius) {
  icon_polygon_fill(c, Points(p.begin(), p.size()), radius);
}

void icon_line(const IconCanvas& c, float x1, float y1, float x2, float y2, float width = kStroke);
void icon_arc(const IconCanvas& c, int segments, float cx, float cy, float r, float a0, float a1);
void icon_ellipse_arc(const IconCanvas& c, int segments, float cx, float cy, float rx, float ry, float a0, float a1);
void icon_ellipse(const IconCanvas& c, int segments, float cx, float cy, float rx, float ry);
void icon_bezier(const IconCanvas& c, int segments, float x0, float y0, float x1, float y1, float x2, float y2,
                 float x3, float y3);
void icon_rect_fill(const IconCanvas& c, float x1, float y1, float x2, float y2, float radius);
void icon_rect_inner_stroke(const IconCanvas& c, float x1, float y1, float x2, float y2, float radius);
void icon_rect_stroke(const IconCanvas& c, float x1, float y1, float x2, float y2, float radius);
void icon_dot(const IconCanvas& c, float cx, float cy, float r);
void icon_ring(const IconCanvas& c, float cx, float cy, float r);
void icon_cloud(const IconCanvas& c, bool open, float y0);

}  // namespace orvix_kit::icons

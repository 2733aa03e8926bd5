/*
 * Turns shapes given in design units into painter calls in screen points. icon_canvas fixes the
 * origin, scale and stroke width for a rectangle; the icon functions then work from that canvas.
 * Paths and curves collect their points in a buffer, have corners rounded where asked, and are
 * mapped in place just before painting, so a point list must be mapped only once. Lines, dots,
 * rings and rectangles map their own few points and pass the painter finished sizes. Outlines use
 * the stroke colour, while lines, dots and fills use the fill colour.
 */
#include "orvix-kit/icons/primitives.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace orvix_kit::icons {
namespace {

using primitives::Colour;
using runtime::CornerRadiusF;
using runtime::Rect;
using runtime::Stroke;
using runtime::StrokeKind;

constexpr float kPi = std::numbers::pi_v<float>;

// Points of one primitive: on the stack for every list the glyphs build,
// on the heap only past that.
template <std::size_t N>
class PointBuffer {
 public:
  // The heap is used only when n exceeds N, and a non-empty heap_ is how span() knows which
  // storage to return.
  explicit PointBuffer(std::size_t n) {
    if (n > N) heap_.resize(n);
  }
  // Covers the whole storage, often more than was asked for, so callers cut it to length. The span
  // points into this object and must not outlive it.
  std::span<Pt> span() { return heap_.empty() ? std::span<Pt>(stack_) : std::span<Pt>(heap_); }

 private:
  std::array<Pt, N> stack_;
  std::vector<Pt> heap_;
};

// Six points bound five equal steps of a corner's arc. RoundBuffer thus takes 64 input points, or
// 384 output points, before using the heap; CurveBuffer takes an open curve of 64 segments with
// its end point.
constexpr std::size_t kCornerPoints = 6;
using RoundBuffer = PointBuffer<kCornerPoints * 64>;
using CurveBuffer = PointBuffer<65>;

Stroke canvas_stroke(const IconCanvas& c) {
  if (c.stroke_width <= 0.0f || c.stroke_colour == primitives::kTransparent) {
    return {0.0f, primitives::kTransparent};
  }
  return {c.stroke_width, c.stroke_colour};
}

void map_all(const IconCanvas& c, std::span<Pt> pts) {
  for (Pt& p : pts) p = c.map(p);
}

// Maps the design points and strokes them as an open path with end caps.
void stroke_open(const IconCanvas& c, std::span<Pt> pts) {
  if (pts.size() < 2) return;
  map_all(c, pts);
  c.painter.polyline(pts, false, canvas_stroke(c));
  // The caps overlap the ends of the stroke, which in a translucent colour would show as darker
  // spots, so they are painted only at full opacity.
  if (c.fill_colour.a == 255) {
    const float r = c.stroke_width * 0.5f;
    c.painter.fill_circle(pts.front(), r, c.fill_colour);
    c.painter.fill_circle(pts.back(), r, c.fill_colour);
  }
}

void stroke_closed(const IconCanvas& c, std::span<Pt> pts) {
  if (pts.size() < 3) return;
  map_all(c, pts);
  c.painter.polyline(pts, true, canvas_stroke(c));
}

void fill_closed(const IconCanvas& c, std::span<Pt> pts) {
  if (pts.size() < 3) return;
  map_all(c, pts);
  c.painter.fill_convex(pts, c.fill_colour);
}

enum class Draw { open, closed, filled };

void rounded(const IconCanvas& c, Points points, bool closed, float radius, Draw how) {
  // Room for six points per input point, the most round_corners can write. It returns the number
  // used, and only that part is painted.
  RoundBuffer buf(points.size() * kCornerPoints);
  const std::span<Pt> out = buf.span();
  const std::span<Pt> pts = out.first(round_corners(points, closed, radius, out));
  switch (how) {
    case Draw::open: return stroke_open(c, pts);
    case Draw::closed: return stroke_closed(c, pts);
    case Draw::filled: return fill_closed(c, pts);
  }
}

float length(Pt v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Rounds a screen radius to whole points for the byte-sized corner type: a radius of 2 units at
// scale 1.2 is 2.4 and becomes 2. The clamp keeps large values from overflowing the cast.
std::uint8_t corner_points(float r) {
  const float v = std::round(r);  // halves away from zero
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 127.0f));
}

void rect_shape(const IconCanvas& c, float x1, float y1, float x2, float y2, float radius, Draw how, StrokeKind kind) {
  const Pt a = c.map({x1, y1});
  const Pt b = c.map({x2, y2});
  // Sorting the edges lets callers give any two opposite corners.
  const Rect r{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  const CornerRadiusF cr = CornerRadiusF::from(runtime::CornerRadius::same(corner_points(radius * c.scale)));
  if (how == Draw::filled) {
    c.painter.fill_rect(r, cr, c.fill_colour);
  } else {
    c.painter.stroke_rect(r, cr, canvas_stroke(c), kind);
  }
}

}  // namespace

// A 40 x 24 rectangle at (0, 0) gives side 24, origin (8, 0), scale 1.2 and stroke width 1.704.
std::optional<IconCanvas> icon_canvas(const runtime::KitPainter& painter, Rect rect, Colour colour) {
  const float w = rect.width();
  const float h = rect.height();
  float side = std::min(w, h);
  // If one extent is not a number, the other decides the side; if both are not, the next test
  // rejects the rectangle.
  if (std::isnan(w)) side = h;
  if (std::isnan(h)) side = w;
  // Written as a negated comparison so that NaN fails along with zero and negative sides.
  if (!(side > 0.0f) || !std::isfinite(side)) return std::nullopt;
  const Pt centre = rect.centre();
  IconCanvas c{painter, 0, 0, 0, colour, 0, colour};
  // An axis whose extent is not a number has no centre: the glyph starts at
  // whichever of its edges is a number.
  const auto start = [side](float centre_v, float min_v, float max_v) {
    if (!std::isnan(centre_v)) return centre_v - side * 0.5f;
    return std::isnan(min_v) ? max_v - side : min_v;
  };
  c.origin_x = start(centre.x, rect.min.x, rect.max.x);
  c.origin_y = start(centre.y, rect.min.y, rect.max.y);
  // A finite side along an unbounded axis has nowhere to stand.
  if (!std::isfinite(c.origin_x) || !std::isfinite(c.origin_y)) return std::nullopt;
  c.scale = side / 20.0f;
  c.stroke_width = c.scale * kStroke;
  return c;
}

// Replaces each corner with six points on an arc that touches both edges. For a corner at (0, 0)
// with neighbours at (10, 0) and (0, 10) and radius 2, the arc has centre (2, 2) and runs from (2,
// 0) to (0, 2) in steps of 18 degrees. Corners that cannot be rounded are kept as one point. out
// must not overlap in, because neighbours are read after output has been written.
std::size_t round_corners(Points in, bool closed, float radius, std::span<Pt> out) {
  const std::size_t n = in.size();
  if (n < 3 || radius <= 0.02f) {
    std::copy(in.begin(), in.end(), out.begin());
    return n;
  }
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Pt p = in[i];
    // The ends of an open path have only one neighbour and so no corner.
    if (!closed && (i == 0 || i + 1 == n)) {
      out[k++] = p;
      continue;
    }
    // Adding n before subtracting keeps the unsigned index from wrapping at i = 0.
    const Pt prev = in[(i + n - 1) % n];
    const Pt next = in[(i + 1) % n];
    const Pt a{prev.x - p.x, prev.y - p.y};
    const Pt b{next.x - p.x, next.y - p.y};
    const float la = length(a);
    const float lb = length(b);
    // A repeated point gives an edge without direction, and the division below would be by zero.
    if (la < 0.0001f || lb < 0.0001f) {
      out[k++] = p;
      continue;
    }
    const Pt ua{a.x / la, a.y / la};
    const Pt ub{b.x / lb, b.y / lb};
    // Rounding can push the cosine slightly past 1, which would make the square roots below NaN.
    const float cs = std::clamp(ua.x * ub.x + ua.y * ub.y, -1.0f, 1.0f);
    // Within about 5 degrees of a straight line or of a full fold back, the corner is kept, since
    // the tangent t runs towards infinity or zero there.
    if (std::fabs(cs) > 0.996f) {
      out[k++] = p;
      continue;
    }
    // h = acos(c)/2 by the half-angle identities: no inverse trigonometry.
    const float s = std::sqrt((1.0f - cs) * 0.5f);
    const float t = s / std::sqrt((1.0f + cs) * 0.5f);
    if (std::fabs(t) < 0.0001f || std::fabs(s) < 0.0001f) {
      out[k++] = p;
      continue;
    }
    float d = radius / t;
    if (std::isnan(d)) d = 0.45f * la;
    // d is the distance from the corner to where the arc begins. Holding it to 45% of each edge
    // stops the arcs at an edge's two ends from meeting. With a right angle, radius 2 and an edge
    // of length 2, d becomes 0.9.
    d = std::min({d, 0.45f * la, 0.45f * lb});
    // The radius follows the limited d, so the arc still touches both edges.
    const float r = d * t;
    if (r < 0.03f) {
      out[k++] = p;
      continue;
    }
    const Pt w{ua.x + ub.x, ua.y + ub.y};
    const float lw = length(w);
    if (lw < 0.0001f) {
      out[k++] = p;
      continue;
    }
    // The centre lies r / s from the corner along the bisector; w is not of unit length, hence the
    // division by lw.
    const float off = r / s / lw;
    const Pt centre{p.x + w.x * off, p.y + w.y * off};
    const Pt u0{(p.x + ua.x * d - centre.x) / r, (p.y + ua.y * d - centre.y) / r};
    const Pt u1{(p.x + ub.x * d - centre.x) / r, (p.y + ub.y * d - centre.y) / r};
    // The sweep from T1 to T2 (within ±π), walked in five equal rotations.
    const float sweep = std::atan2(u0.x * u1.y - u0.y * u1.x, u0.x * u1.x + u0.y * u1.y);
    const float step_c = std::cos(sweep / 5.0f);
    const float step_s = std::sin(sweep / 5.0f);
    Pt u = u0;
    for (std::size_t j = 0; j < kCornerPoints; ++j) {
      out[k++] = {centre.x + r * u.x, centre.y + r * u.y};
      u = {u.x * step_c - u.y * step_s, u.x * step_s + u.y * step_c};
    }
  }
  return k;
}

void icon_polyline(const IconCanvas& c, Points points, float radius) { rounded(c, points, false, radius, Draw::open); }
void icon_polygon(const IconCanvas& c, Points points, float radius) { rounded(c, points, true, radius, Draw::closed); }
void icon_polygon_fill(const IconCanvas& c, Points points, float radius) {
  rounded(c, points, true, radius, Draw::filled);
}

// Builds the line and both round caps as one filled polygon, so translucent colours don't overlap
// at the ends. The half width is at least 0.45 points, which keeps lines visible in small icons.
void icon_line(const IconCanvas& c, float x1, float y1, float x2, float y2, float width) {
  const float hw = std::max(width * 0.5f * c.scale, 0.45f);
  const Pt a = c.map({x1, y1});
  const Pt b = c.map({x2, y2});
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  // A line too short to have a direction becomes a dot.
  if (std::sqrt(dx * dx + dy * dy) < 0.001f) {
    c.painter.fill_circle(a, hw, c.fill_colour);
    return;
  }
  const float theta = std::atan2(dy, dx);
  // Half circles of seven points at each end, π/6 apart, by rotation.
  constexpr float kStepC = 0.8660254f;  // cos(π/6)
  constexpr float kStepS = 0.5f;        // sin(π/6)
  std::array<Pt, 14> pts;
  Pt u{std::sin(theta), -std::cos(theta)};  // angle θ − π/2
  for (std::size_t k = 0; k < 7; ++k) {
    pts[k] = {b.x + hw * u.x, b.y + hw * u.y};
    u = {u.x * kStepC - u.y * kStepS, u.x * kStepS + u.y * kStepC};
  }
  // The direction is set afresh because the loop has already turned u one step past the end cap.
  // The straight sides arise between the two half circles.
  u = {-std::sin(theta), std::cos(theta)};  // angle θ + π/2
  for (std::size_t k = 7; k < 14; ++k) {
    pts[k] = {a.x + hw * u.x, a.y + hw * u.y};
    u = {u.x * kStepC - u.y * kStepS, u.x * kStepS + u.y * kStepC};
  }
  c.painter.fill_convex(pts, c.fill_colour);
}

void icon_ellipse_arc(const IconCanvas& c, int segments, float cx, float cy, float rx, float ry, float a0, float a1) {
  const int n = std::max(segments, 6);
  CurveBuffer buf(static_cast<std::size_t>(n) + 1);
  const std::span<Pt> pts = buf.span().first(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(n);
    // Blending the two angles lands exactly on a0 and a1, and a1 may be smaller than a0. With 14
    // segments from π to 2π this gives 15 points about 12.9 degrees apart.
    const float a = f * a1 + (1.0f - f) * a0;
    pts[static_cast<std::size_t>(i)] = {cx + rx * std::cos(a), cy + ry * std::sin(a)};
  }
  stroke_open(c, pts);
}

void icon_arc(const IconCanvas& c, int segments, float cx, float cy, float r, float a0, float a1) {
  const int n = std::max(segments, 4);
  CurveBuffer buf(static_cast<std::size_t>(n) + 1);
  const std::span<Pt> pts = buf.span().first(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(n);
    const float a = f * a1 + (1.0f - f) * a0;
    pts[static_cast<std::size_t>(i)] = {cx + r * std::cos(a), cy + r * std::sin(a)};
  }
  stroke_open(c, pts);
}

void icon_ellipse(const IconCanvas& c, int segments, float cx, float cy, float rx, float ry) {
  const int n = std::max(segments, 12);
  CurveBuffer buf(static_cast<std::size_t>(n));
  const std::span<Pt> pts = buf.span().first(static_cast<std::size_t>(n));
  // Stops before n because the closed stroke joins the last point to the first; a repeated point
  // would add an edge of no length.
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
    pts[static_cast<std::size_t>(i)] = {cx + rx * std::cos(a), cy + ry * std::sin(a)};
  }
  stroke_closed(c, pts);
}

void icon_bezier(const IconCanvas& c, int segments, float x0, float y0, float x1, float y1, float x2, float y2,
                 float x3, float y3) {
  const int n = std::max(segments, 8);
  CurveBuffer buf(static_cast<std::size_t>(n) + 1);
  const std::span<Pt> pts = buf.span().first(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float u = 1.0f - t;
    // The four weights sum to 1, so t = 0 and t = 1 give the end points exactly; at t = 0.5 they
    // are 0.125, 0.375, 0.375 and 0.125.
    const float w0 = u * u * u;
    const float w1 = 3.0f * u * u * t;
    const float w2 = 3.0f * u * t * t;
    const float w3 = t * t * t;
    pts[static_cast<std::size_t>(i)] = {w0 * x0 + w1 * x1 + w2 * x2 + w3 * x3, w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3};
  }
  stroke_open(c, pts);
}

void icon_rect_fill(const IconCanvas& c, float x1, float y1, float x2, float y2, float radius) {
  rect_shape(c, x1, y1, x2, y2, radius, Draw::filled, StrokeKind::centred);
}
void icon_rect_inner_stroke(const IconCanvas& c, float x1, float y1, float x2, float y2, float radius) {
  rect_shape(c, x1, y1, x2, y2, radius, Draw::closed, StrokeKind::inside);
}
void icon_rect_stroke(const IconCanvas& c, float x1, float y1, float x2, float y2, float radius) {
  rect_shape(c, x1, y1, x2, y2, radius, Draw::closed, StrokeKind::centred);
}

void icon_dot(const IconCanvas& c, float cx, float cy, float r) {
  // The minimum radius of 0.75 points keeps dots visible: 0.9 units at scale 0.8 would be 0.72.
  c.painter.fill_circle(c.map({cx, cy}), std::max(r * c.scale, 0.75f), c.fill_colour);
}

void icon_ring(const IconCanvas& c, float cx, float cy, float r) {
  c.painter.stroke_circle(c.map({cx, cy}), r * c.scale, canvas_stroke(c));
}

// Joins three arcs for the left, middle and right lobes, with the base at y0 + 3.2. They give 12,
// 14 and 11 points, and the open form adds two, which fills the array's 39. The open form leaves
// the base free between x 6.6 and 13.4.
void icon_cloud(const IconCanvas& c, bool open, float y0) {
  std::array<Pt, 39> pts;
  std::size_t k = 0;
  if (open) pts[k++] = {6.6f, y0 + 3.2f};
  for (int j = 0; j <= 11; ++j) {
    const float a = kPi / 2.0f + static_cast<float>(j) / 11.0f * 3.2170033f;
    pts[k++] = {5.8f + 3.2f * std::cos(a), y0 + 3.2f * std::sin(a)};
  }
  // Starts at 1 because angle 3.2795 is the point where the left lobe ended, near (6.04, y0 -
  // 3.19).
  for (int j = 1; j <= 14; ++j) {
    const float a = 3.2795f + static_cast<float>(j) / 14.0f * 3.0036855f;
    pts[k++] = {10.3f + 4.3f * std::cos(a), y0 - 2.6f + 4.3f * std::sin(a)};
  }
  for (int j = 1; j <= 11; ++j) {
    const float a = -1.5363f + static_cast<float>(j) / 11.0f * 3.1070962f;
    pts[k++] = {14.5f + 2.9f * std::cos(a), y0 + 0.3f + 2.9f * std::sin(a)};
  }
  if (open) pts[k++] = {13.4f, y0 + 3.2f};
  const Points list(pts.data(), k);
  if (open) {
    icon_polyline(c, list, 0.35f);
  } else {
    icon_polygon(c, list, 0.35f);
  }
}

}  // namespace orvix_kit::icons

/*
 * Paints kit shapes through an ImDrawList, or passes them to a ShapeSink when the painter holds
 * one. Rects, circles, polylines and convex fills try the sink first, then drop what would not
 * show, then emit geometry with the painter's opacity applied to the colour at that last step.
 * Meshes have no sink form and need a draw list, and a feathered rectangle with a positive blur is
 * built as one. PaintSlot splits the same draw list into two channels, so its content must be
 * painted between construction and close().
 */
#include "orvix-kit/runtime/painter.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orvix_kit::runtime {
namespace {

using primitives::Colour;

ImVec2 im(Vec2 v) { return ImVec2(v.x, v.y); }

// Limits each radius to half the shorter side so that neighbouring arcs cannot overlap: a 100 by
// 20 rectangle asking for 16 gets 10. The outer max keeps the clamp's upper bound at zero or more
// for an inverted rectangle.
CornerRadiusF fitted(Rect r, CornerRadiusF radius) {
  const float m = std::max(0.0f, std::min(r.width(), r.height()) * 0.5f);
  return {std::clamp(radius.nw, 0.0f, m), std::clamp(radius.ne, 0.0f, m), std::clamp(radius.sw, 0.0f, m),
          std::clamp(radius.se, 0.0f, m)};
}

// Corners in clockwise screen order (y down): NW, NE, SE, SW, each with its
// arc's start angle.
struct Corner {
  Vec2 centre;
  float radius;
  float start;
};

// With y down, angle pi points left, 1.5 pi up, 0 right and 0.5 pi down. A quarter turn from each
// start therefore ends where the next corner's straight edge begins.
std::array<Corner, 4> corners(Rect r, CornerRadiusF c) {
  constexpr float kPi = std::numbers::pi_v<float>;
  return {
      Corner{{r.min.x + c.nw, r.min.y + c.nw}, c.nw, kPi}, Corner{{r.max.x - c.ne, r.min.y + c.ne}, c.ne, 1.5f * kPi},
      Corner{{r.max.x - c.se, r.max.y - c.se}, c.se, 0.0f}, Corner{{r.min.x + c.sw, r.max.y - c.sw}, c.sw, 0.5f * kPi}};
}

}  // namespace

// Opacities multiply, so 0.5 inside 0.5 paints at 0.25. The sink is copied by hand because this
// constructor takes only the draw list; without it a group under a sink painter would have no
// target.
KitPainter KitPainter::with_opacity(float opacity) const {
  KitPainter p(list_, opacity_ * std::clamp(opacity, 0.0f, 1.0f));
  p.sink_ = sink_;
  return p;
}

// The flags live on the draw list, so the change affects every painter sharing it and lasts until
// it is set again.
void KitPainter::set_anti_aliased(bool on) {
  if (list_ == nullptr) return;
  const ImDrawListFlags aa =
      ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex | ImDrawListFlags_AntiAliasedFill;
  list_->Flags = on ? (list_->Flags | aa) : (list_->Flags & ~aa);
}

Colour KitPainter::faded(Colour c) const { return opacity_ >= 1.0f ? c : primitives::colour_scaled(c, opacity_); }

Rect KitPainter::clip_rect() const {
  // Without a draw list the clip is practically unbounded, so a test against it culls nothing at
  // ordinary coordinates.
  if (list_ == nullptr) return {{-1e30f, -1e30f}, {1e30f, 1e30f}};
  const ImVec2 a = list_->GetClipRectMin();
  const ImVec2 b = list_->GetClipRectMax();
  return {{a.x, a.y}, {b.x, b.y}};
}

// Leaves its points in the draw list's current path; the caller must follow with PathFillConvex or
// PathStroke, which consume and clear it.
void KitPainter::path_rounded_rect(Rect r, CornerRadiusF radius) const {
  const CornerRadiusF c = fitted(r, radius);
  constexpr float kQuarter = std::numbers::pi_v<float> * 0.5f;
  for (const Corner& k : corners(r, c)) {
    if (k.radius <= 0.0f) {
      // At radius zero the arc's centre is the corner itself, so one point gives a square corner.
      list_->PathLineTo(im(k.centre));
    } else {
      list_->PathArcTo(im(k.centre), k.radius, k.start, k.start + kQuarter);
    }
  }
}

void KitPainter::fill_rect(Rect r, CornerRadiusF radius, Colour colour) const {
  // The sink comes before the skip tests, so it also receives empty and transparent shapes.
  if (sink_) return sink_->rect(r, radius, {}, StrokeKind::centred, faded(colour));
  if (colour.a == 0 || r.width() <= 0.0f || r.height() <= 0.0f) return;
  path_rounded_rect(r, radius);
  list_->PathFillConvex(primitives::to_imgui_u32(faded(colour)));
}

void KitPainter::stroke_rect(Rect r, CornerRadiusF radius, Stroke stroke, StrokeKind kind) const {
  if (sink_) return sink_->rect(r, radius, {stroke.width, faded(stroke.colour)}, kind, {});
  if (stroke.colour.a == 0 || stroke.width <= 0.0f) return;
  const float half = stroke.width * 0.5f;
  // ImGui centres a stroke on its path, so the path moves by half the width. A 2 wide inside
  // stroke on an edge at 10 runs along 11 and covers 10 to 12; the radii shift equally to keep the
  // arcs concentric.
  const float shift = kind == StrokeKind::inside ? -half : kind == StrokeKind::outside ? half : 0.0f;
  const Rect path = r.expanded(shift);
  // An inside stroke wider than the rectangle would turn the path inside out, so it is dropped.
  if (path.width() < 0.0f || path.height() < 0.0f) return;
  path_rounded_rect(path, radius.grown(shift));
  list_->PathStroke(primitives::to_imgui_u32(faded(stroke.colour)), ImDrawFlags_Closed, stroke.width);
}

void KitPainter::line_segment(Vec2 a, Vec2 b, Stroke stroke) const {
  if (sink_) {
    const Vec2 ends[2] = {a, b};
    return sink_->path(ends, false, {stroke.width, faded(stroke.colour)}, {});
  }
  if (stroke.colour.a == 0 || stroke.width <= 0.0f) return;
  // Centred on the given points (ImGui's AddLine would shift it by half a
  // pixel).
  list_->PathLineTo(im(a));
  list_->PathLineTo(im(b));
  list_->PathStroke(primitives::to_imgui_u32(faded(stroke.colour)), ImDrawFlags_None, stroke.width);
}

void KitPainter::fill_circle(Vec2 centre, float radius, Colour colour) const {
  if (sink_) return sink_->circle(centre, radius, {}, faded(colour));
  if (colour.a == 0 || radius <= 0.0f) return;
  list_->AddCircleFilled(im(centre), radius, primitives::to_imgui_u32(faded(colour)));
}

void KitPainter::stroke_circle(Vec2 centre, float radius, Stroke stroke) const {
  if (sink_) return sink_->circle(centre, radius, {stroke.width, faded(stroke.colour)}, {});
  if (stroke.colour.a == 0 || stroke.width <= 0.0f || radius <= 0.0f) return;
  list_->AddCircle(im(centre), radius, primitives::to_imgui_u32(faded(stroke.colour)), 0, stroke.width);
}

void KitPainter::polyline(std::span<const Vec2> points, bool closed, Stroke stroke) const {
  if (sink_) return sink_->path(points, closed, {stroke.width, faded(stroke.colour)}, {});
  if (points.size() < 2 || stroke.colour.a == 0 || stroke.width <= 0.0f) return;
  for (Vec2 p : points) list_->PathLineTo(im(p));
  list_->PathStroke(primitives::to_imgui_u32(faded(stroke.colour)), closed ? ImDrawFlags_Closed : ImDrawFlags_None,
                    stroke.width);
}

void KitPainter::fill_convex(std::span<const Vec2> points, Colour colour) const {
  if (sink_) return sink_->path(points, true, {}, faded(colour));
  if (points.size() < 3 || colour.a == 0) return;
  // ImGui's anti-aliased fill puts its fringe outside only for clockwise
  // (screen) winding; a counter-clockwise polygon is walked backwards.
  float area2 = 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2 a = points[i];
    const Vec2 b = points[(i + 1) % points.size()];
    // Twice the signed area, positive for clockwise on screen: (0,0), (10,0), (10,10) sums to 100.
    area2 += a.x * b.y - b.x * a.y;
  }
  if (area2 >= 0.0f) {
    for (Vec2 p : points) list_->PathLineTo(im(p));
  } else {
    for (std::size_t i = points.size(); i-- > 0;) list_->PathLineTo(im(points[i]));
  }
  list_->PathFillConvex(primitives::to_imgui_u32(faded(colour)));
}

void KitPainter::mesh(std::span<const MeshVertex> vertices, std::span<const std::uint16_t> indices) const {
  if (list_ == nullptr || vertices.empty() || indices.size() < 3) return;
  // Drops an incomplete last triangle: 8 indices become 6. The reservation must match the writes
  // below exactly.
  const int index_count = static_cast<int>(indices.size() / 3 * 3);
  list_->PrimReserve(index_count, static_cast<int>(vertices.size()));
  const ImVec2 uv = list_->_Data->TexUvWhitePixel;
  // Read after PrimReserve, which may restart vertex numbering, and before PrimWriteVtx, which
  // advances it. The given indices count from this base, so each must be below vertices.size().
  const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
  for (const MeshVertex& v : vertices) {
    list_->PrimWriteVtx(im(v.pos), uv, primitives::to_imgui_u32(faded(v.colour)));
  }
  for (int i = 0; i < index_count; ++i) {
    list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + indices[static_cast<std::size_t>(i)]));
  }
}

void KitPainter::feathered_rect(Rect r, CornerRadiusF radius, float blur, Colour colour) const {
  if (colour.a == 0 || r.width() <= 0.0f || r.height() <= 0.0f) return;
  if (blur <= 0.0f) {
    fill_rect(r, radius, colour);
    return;
  }
  const float half = blur * 0.5f;
  // The inner ring never inverts: a rectangle thinner than the blur shrinks
  // to its centre line.
  const float shrink_x = std::min(half, r.width() * 0.5f);
  const float shrink_y = std::min(half, r.height() * 0.5f);
  const Rect inner{{r.min.x + shrink_x, r.min.y + shrink_y}, {r.max.x - shrink_x, r.max.y - shrink_y}};
  const Rect outer = r.expanded(half);
  const CornerRadiusF fit = fitted(r, radius);
  // The radii are fitted before growing so both rings share their arc centres where nothing is
  // clamped. Radius 4 with blur 12 gives -2 inside, which the second fit raises to 0, and 10
  // outside.
  const auto inner_corners = corners(inner, fitted(inner, fit.grown(-half)));
  const auto outer_corners = corners(outer, fit.grown(half));

  constexpr int kSteps = 8;
  constexpr int kRing = 4 * (kSteps + 1);
  constexpr float kQuarter = std::numbers::pi_v<float> * 0.5f;
  std::array<MeshVertex, 2 * kRing> v{};
  // Passed on unfaded because mesh() applies the opacity to each vertex; fading here would apply
  // it twice.
  const Colour solid = colour;
  const Colour clear = primitives::kTransparent;
  for (int c = 0; c < 4; ++c) {
    for (int s = 0; s <= kSteps; ++s) {
      const float angle = inner_corners[static_cast<std::size_t>(c)].start + kQuarter * static_cast<float>(s) / kSteps;
      const float cs = std::cos(angle);
      const float sn = std::sin(angle);
      const Corner& in = inner_corners[static_cast<std::size_t>(c)];
      const Corner& out = outer_corners[static_cast<std::size_t>(c)];
      const auto k = static_cast<std::size_t>(c * (kSteps + 1) + s);
      // Inner points take even slots and outer points odd ones, which the index arithmetic below
      // relies on. At inner radius zero a corner's nine points coincide and their extra triangles
      // have no area.
      v[2 * k] = {{in.centre.x + in.radius * cs, in.centre.y + in.radius * sn}, solid};
      v[2 * k + 1] = {{out.centre.x + out.radius * cs, out.centre.y + out.radius * sn}, clear};
    }
  }
  // Ring quads, then a fan over the inner ring.
  std::array<std::uint16_t, 6 * kRing + 3 * (kRing - 2)> idx{};
  std::size_t n = 0;
  for (int k = 0; k < kRing; ++k) {
    const auto i0 = static_cast<std::uint16_t>(2 * k);
    const auto o0 = static_cast<std::uint16_t>(2 * k + 1);
    // The modulo closes the ring: the last step, k = 35, joins back to vertices 0 and 1.
    const auto i1 = static_cast<std::uint16_t>(2 * ((k + 1) % kRing));
    const auto o1 = static_cast<std::uint16_t>(2 * ((k + 1) % kRing) + 1);
    for (std::uint16_t x : {i0, o0, o1, i0, o1, i1}) idx[n++] = x;
  }
  // The fan pivots on vertex 0 and uses even slots only. Its 34 triangles and the ring's 72 fill
  // the 318 indices exactly.
  for (int k = 1; k + 1 < kRing; ++k) {
    for (int x : {0, 2 * k, 2 * (k + 1)}) idx[n++] = static_cast<std::uint16_t>(x);
  }
  mesh(v, std::span(idx.data(), n));
}

PaintSlot::PaintSlot(ImDrawList* list) : list_(list), splitter_(new ImDrawListSplitter()) {
  splitter_->Split(list_, 2);
  // Content starts in the upper channel at once, leaving channel 0 empty until fill() switches to
  // it.
  splitter_->SetCurrentChannel(list_, 1);
}

PaintSlot::~PaintSlot() { close(); }

void PaintSlot::select(int channel) {
  if (splitter_ != nullptr) splitter_->SetCurrentChannel(list_, channel);
}

void PaintSlot::close() {
  if (splitter_ == nullptr) return;
  // Merging joins the channels in ascending order, which puts the slot's paint behind the content.
  splitter_->Merge(list_);
  splitter_->ClearFreeMemory();
  delete splitter_;
  // The null marks the slot closed, so a later close() or the destructor does nothing and select()
  // no longer switches channels.
  splitter_ = nullptr;
}

}  // namespace orvix_kit::runtime

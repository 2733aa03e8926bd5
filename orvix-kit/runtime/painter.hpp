#pragma once
// The kit painter over Dear ImGui's ImDrawList. It takes kit colours
// (premultiplied) and converts each to ImGui's straight-alpha colour at the
// draw call, so the kit's arithmetic holds as written.
//
// What ImDrawList lacks and the painter adds: per-corner radii, strokes
// inside, centred on or outside a rectangle's edge, feathered drop shadows as
// meshes, group opacity (every colour scaled before it is emitted), coloured
// triangle meshes, convex fills whatever their winding, and a reserved slot
// that is filled after the content but drawn behind it.
//
// A painter is a small value: copy it to change the opacity for a group.
// It paints on the GUI thread inside a frame; it allocates only what the draw
// list itself grows.
#include <cstdint>
#include <span>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/geometry.hpp"

struct ImDrawList;
class ImDrawListSplitter;

namespace orvix_kit::runtime {

struct MeshVertex {
  Vec2 pos;
  primitives::Colour colour;
};

class PaintSlot;

// Where a painter without a draw list sends its shapes (a recorder for tests
// and probes). Colours arrive already scaled by the painter's opacity.
class ShapeSink {
 public:
  virtual ~ShapeSink() = default;
  virtual void path(std::span<const Vec2> points, bool closed, Stroke stroke, primitives::Colour fill) = 0;
  virtual void circle(Vec2 centre, float radius, Stroke stroke, primitives::Colour fill) = 0;
  virtual void rect(Rect r, CornerRadiusF radius, Stroke stroke, StrokeKind kind, primitives::Colour fill) = 0;
};

class KitPainter {
 public:
  explicit KitPainter(ImDrawList* list, float opacity = 1.0f) : list_(list), opacity_(opacity) {}
  // A painter whose rects, circles, polylines and convex fills go to the sink.
  explicit KitPainter(ShapeSink* sink, float opacity = 1.0f) : list_(nullptr), sink_(sink), opacity_(opacity) {}

  ImDrawList* draw_list() const { return list_; }
  float opacity() const { return opacity_; }
  // A painter for a group drawn at opacity × this painter's opacity.
  KitPainter with_opacity(float opacity) const;

  // Anti-aliased fringes on lines and fills (on by default in ImGui).
  void set_anti_aliased(bool on);

  void fill_rect(Rect r, CornerRadiusF radius, primitives::Colour colour) const;
  void stroke_rect(Rect r, CornerRadiusF radius, Stroke stroke, StrokeKind kind) const;
  void line_segment(Vec2 a, Vec2 b, Stroke stroke) const;
  void fill_circle(Vec2 centre, float radius, primitives::Colour colour) const;
  void stroke_circle(Vec2 centre, float radius, Stroke stroke) const;
  // Open or closed polyline through the points.
  void polyline(std::span<const Vec2> points, bool closed, Stroke stroke) const;
  // A convex polygon in either winding.
  void fill_convex(std::span<const Vec2> points, primitives::Colour colour) const;
  // A coloured triangle mesh (indices into vertices, three per triangle).
  void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint16_t> indices) const;
  // A rounded rectangle filled with the colour and feathered over blur
  // points around its edge (half inside, half outside).
  void feathered_rect(Rect r, CornerRadiusF radius, float blur, primitives::Colour colour) const;

  // The current clip rectangle of the draw list.
  Rect clip_rect() const;

 private:
  primitives::Colour faded(primitives::Colour c) const;
  void path_rounded_rect(Rect r, CornerRadiusF radius) const;

  ImDrawList* list_;
  ShapeSink* sink_ = nullptr;
  float opacity_;
};

// A reserved place in the paint order: what is painted into it later still
// lands behind everything painted after the reservation. Built on a draw-list
// splitter: channel 0 is the slot, channel 1 the content. close() (or the
// destructor) flattens the two back into the draw list.
class PaintSlot {
 public:
  explicit PaintSlot(ImDrawList* list);
  ~PaintSlot();
  PaintSlot(const PaintSlot&) = delete;
  PaintSlot& operator=(const PaintSlot&) = delete;

  // Runs paint with the draw list switched to the slot, then back.
  template <class F>
  void fill(F&& paint) {
    select(0);
    paint();
    select(1);
  }
  void close();

 private:
  void select(int channel);

  ImDrawList* list_;
  ImDrawListSplitter* splitter_;
};

}  // namespace orvix_kit::runtime

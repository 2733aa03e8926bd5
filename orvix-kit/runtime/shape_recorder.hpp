#pragma once
// A painter back end that logs every shape instead of drawing it: the kind,
// closed flag, points, centre and radius or rectangle, stroke and fill. Tests
// and the kit probe read the log; a painter over it is KitPainter(&recorder).
#include <cstddef>
#include <vector>

#include "orvix-kit/runtime/painter.hpp"

namespace orvix_kit::runtime {

enum class ShapeKind : std::uint8_t { path, circle, rect };

struct RecordedShape {
  ShapeKind kind = ShapeKind::path;
  bool closed = false;                           // paths
  std::vector<Vec2> points;                      // paths
  Vec2 centre;                                   // circles
  float radius = 0.0f;                           // circles
  Rect rect;                                     // rects
  CornerRadiusF corners;                         // rects
  StrokeKind stroke_kind = StrokeKind::centred;  // rects
  Stroke stroke;                                 // width 0 and transparent: no stroke
  primitives::Colour fill;                       // transparent: no fill

  bool filled() const { return fill.a != 0; }
};

class ShapeRecorder final : public ShapeSink {
 public:
  void path(std::span<const Vec2> points, bool closed, Stroke stroke, primitives::Colour fill) override;
  void circle(Vec2 centre, float radius, Stroke stroke, primitives::Colour fill) override;
  void rect(Rect r, CornerRadiusF radius, Stroke stroke, StrokeKind kind, primitives::Colour fill) override;

  const std::vector<RecordedShape>& shapes() const { return shapes_; }
  std::size_t size() const { return shapes_.size(); }
  void clear() { shapes_.clear(); }
  KitPainter painter() { return KitPainter(static_cast<ShapeSink*>(this)); }

 private:
  std::vector<RecordedShape> shapes_;
};

}  // namespace orvix_kit::runtime

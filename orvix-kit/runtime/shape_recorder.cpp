/*
 * Appends each painter call to a log as a RecordedShape, in call order, so readers see the shapes
 * in paint order. A call sets the fields of its own kind and leaves the others at their defaults,
 * so readers must check kind first.
 */
#include "orvix-kit/runtime/shape_recorder.hpp"

namespace orvix_kit::runtime {

void ShapeRecorder::path(std::span<const Vec2> points, bool closed, Stroke stroke, primitives::Colour fill) {
  RecordedShape s;
  s.kind = ShapeKind::path;
  s.closed = closed;
  // Copied because the span only borrows the caller's points, while the log outlives the call.
  s.points.assign(points.begin(), points.end());
  s.stroke = stroke;
  s.fill = fill;
  shapes_.push_back(std::move(s));
}

void ShapeRecorder::circle(Vec2 centre, float radius, Stroke stroke, primitives::Colour fill) {
  RecordedShape s;
  s.kind = ShapeKind::circle;
  s.centre = centre;
  s.radius = radius;
  s.stroke = stroke;
  s.fill = fill;
  shapes_.push_back(std::move(s));
}

void ShapeRecorder::rect(Rect r, CornerRadiusF radius, Stroke stroke, StrokeKind kind, primitives::Colour fill) {
  RecordedShape s;
  s.kind = ShapeKind::rect;
  s.rect = r;
  s.corners = radius;
  s.stroke_kind = kind;
  s.stroke = stroke;
  s.fill = fill;
  shapes_.push_back(std::move(s));
}

}  // namespace orvix_kit::runtime

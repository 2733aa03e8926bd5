#pragma once
// The kit's small fill functions on the painter: a rounded rectangle with a
// vertical gradient, the one-point highlight along the inner top edge of
// raised faces, a guarded drop shadow and a plain rounded fill. No state.
#include <array>
#include <cstddef>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/painter.hpp"

namespace orvix_kit::primitives {

using runtime::CornerRadius;
using runtime::KitPainter;
using runtime::Rect;
using runtime::Shadow;

// The rows of a gradient fill: at most 9 + 31 + 9.
struct GradientRows {
  std::array<float, 49> y{};
  std::size_t count = 0;         // rows kept after sorting and dropping near-duplicates
  std::size_t before_dedup = 0;  // rows generated
};
GradientRows gradient_rows(Rect rect, CornerRadius radius);

void paint_gradient_rounded_rect(const KitPainter& painter, Rect rect, CornerRadius radius, Colour top, Colour bottom);

// The highlight's colour (alpha × 0.55), or nothing when it is not drawn.
Colour inner_top_highlight_colour(Colour colour);
void paint_inner_top_highlight(const KitPainter& painter, Rect rect, CornerRadius radius, Colour colour);

void paint_rect_drop_shadow(const KitPainter& painter, Rect rect, CornerRadius radius, Shadow shadow);

void ui_fill_rect_colour(const KitPainter& painter, Rect rect, std::uint8_t radius, Colour colour);

}  // namespace orvix_kit::primitives

#pragma once
// Text for the audio widgets, in the kit's fonts: measured and painted with
// the kit's own text functions (the current kit font at the asked size) and
// fitted to a width with the kit's "…" rule.
#include <string>
#include <string_view>

#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/painter.hpp"

namespace orvix_studio_kit::components {

using orvix_kit::primitives::Colour;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Vec2;

// A size in points. Readouts ask for tabular figures; the kit's interface
// font has them in its one face, so the flag only documents the intent.
struct TextStyle {
  float size = 11.0f;
  bool monospace = false;
};

// Width of one row of text. Zero outside a frame.
float text_width(std::string_view text, TextStyle style);

// The text cut with "…" to max_width (the kit's fitting rule).
struct CutText {
  std::string text;
  bool truncated = false;
};
CutText truncate_text_to_width(std::string_view text, float max_width, TextStyle style);

// Draws one row of text positioned by anchor: align_x 0 left, 0.5 centre,
// 1 right of anchor.x; align_y likewise for the row's height. Optional clip
// (within the painter's own).
void draw_text(const KitPainter& painter, Vec2 anchor, float align_x, float align_y, std::string_view text,
               TextStyle style, Colour colour, const Rect* clip = nullptr);

// Draws the text cut with "…" to max_width; returns whether it was cut.
bool draw_text_fitted(const KitPainter& painter, Vec2 anchor, float align_x, float align_y, std::string_view text,
                      float max_width, TextStyle style, Colour colour);

}  // namespace orvix_studio_kit::components

#pragma once
// Text of menu titles and rows in the kit's font families: width and
// painting at a point size (the current Dear ImGui font when the kit's fonts
// are not installed).
#include <string_view>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "orvix-kit/runtime/style.hpp"

namespace orvix_kit::menu {

// Asks the kit's fonts for the text's glyphs (they arrive with the next
// frame; cheap when nothing is new).
void menu_text_require(runtime::KitContext& ctx, std::string_view text);
float menu_text_width(const runtime::KitContext& ctx, runtime::FontFamily family, float size_pt, std::string_view text);
void menu_text_paint(const runtime::KitContext& ctx, const runtime::KitPainter& painter, runtime::FontFamily family,
                     float size_pt, runtime::Vec2 top_left, primitives::Colour colour, std::string_view text);
// The family of the button text style (proportional when the style has none).
runtime::FontFamily menu_button_family(const runtime::KitContext& ctx);

}  // namespace orvix_kit::menu

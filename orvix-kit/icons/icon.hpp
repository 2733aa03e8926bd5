#pragma once
// Procedurally painted icons: an icon is a number, painted into a rectangle in
// one colour by scaling a glyph drawn on a 20 x 20 unit grid. No bitmaps, no
// icon font; every frame paints afresh and nothing is cached.
#include <cstdint>
#include <string_view>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/painter.hpp"

namespace orvix_kit::icons {

// 0..229 are glyphs; 230 is "no icon" (widgets reserve no space for it);
// 231..255 are unused. Painting 230 or above draws nothing.
using IconId = std::uint8_t;
inline constexpr IconId kNoIcon = 230;
inline constexpr int kGlyphCount = 230;

// Paints the glyph centred in rect, in a square of the rectangle's smaller
// side. A rectangle with no positive finite side paints nothing.
void paint_icon(IconId id, const runtime::KitPainter& painter, runtime::Rect rect, primitives::Colour colour);

// The type icon of a file row, chosen by the name's ending (ASCII letters
// compared without case).
IconId file_icon_for_name(std::string_view name);

// The glyph's name ("Home", "Search", ...); empty for 230 and above.
std::string_view icon_name(IconId id);

}  // namespace orvix_kit::icons

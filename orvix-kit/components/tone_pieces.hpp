#pragma once
// The kit's small presentational pieces: the tone label (a tinted text
// pill), the tone icon badge, the 34-point tone tile and the small text badge
// (the search field's shortcut badge).
#include <cstdint>
#include <string_view>

#include "orvix-kit/components/button.hpp"

namespace orvix_kit::components {

struct ToneLabel {
  std::string_view text;
  std::uint8_t tone = 0;
};

// The token of a tone as these pieces paint it: neutral is `muted`, accent
// `accent_strong`, the others their own token.
Colour tone_piece_colour(const ThemeTokens& tokens, std::uint8_t tone);

ControlResponse tone_label(Region& region, const ToneLabel& label);

// Corner radius of an S-point badge: floor(0.24 S) within 8..16.
float tone_badge_radius(float size);
Rect tone_icon_badge_paint(Region& region, const ThemeTokens& tokens, IconId icon, std::uint8_t tone, bool spinning,
                           float size, float phase);
void paint_tone_tile(Region& region, const ThemeTokens& tokens, IconId icon, std::uint8_t tone);
// Returns the badge's width: max(text width + 12, 22).
float paint_text_badge(const runtime::KitPainter& painter, const ThemeTokens& tokens, std::string_view text,
                       float right, float centre_y);

}  // namespace orvix_kit::components

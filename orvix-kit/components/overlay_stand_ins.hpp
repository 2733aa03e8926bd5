#pragma once
// Minimal labels and push buttons for the overlays, drawn with the kit
// painter and Dear ImGui's built-in font, until the kit's own text styles and
// buttons take their place. A button is clicked by a primary press and
// release over it while its window is the one under the pointer, or by
// Enter or Space while it has keyboard focus.
#include <string_view>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {

using primitives::Colour;
using runtime::KitId;
using runtime::Rect;
using runtime::Region;
using runtime::Vec2;

runtime::Vec2 stand_in_text_size(std::string_view text, float size, float wrap_width = 0.0f);
// Draws the text with its top-left corner at pos; returns its size.
runtime::Vec2 stand_in_text(const Region& region, Vec2 pos, std::string_view text, float size, Colour colour,
                            float wrap_width = 0.0f);

enum class StandInVariant : std::uint8_t { primary, secondary, quiet, danger_soft, danger_solid };

struct StandInButton {
  std::string_view label;
  StandInVariant variant = StandInVariant::secondary;
  bool enabled = true;
  bool selected = false;
  float height = 28.0f;
  float min_width = 0.0f;
};
float stand_in_button_width(const StandInButton& b);
// The pointer-and-key click rule of the stand-ins, for a rectangle.
bool stand_in_clicked(Region& region, KitId id, Rect rect, bool enabled);
bool stand_in_button_show(Region& region, KitId id, Rect rect, const StandInButton& b);

// The cross of a close button, 28 × 28 inside a 30 × 30 slot.
bool stand_in_close_button(Region& region, KitId id, Rect slot, std::string_view label, const theme::ThemeTokens& t);

// Whether the current Dear ImGui window is the one under the pointer (a
// modal window above it keeps input from it).
bool stand_in_window_hovered();

}  // namespace orvix_kit::components

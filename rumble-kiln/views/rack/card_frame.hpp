#pragma once
// The frame around a module card: a rounded body filled with the raised
// surface (the surface while bypassed), an outline that leans towards the
// module colour when the card is selected or enabled (or hovered while
// bypassed), and a faint sheen under the top edge. The content is drawn
// first and the frame slipped behind it, so the frame always fits.
//
// GUI thread, inside a frame. Draws from the region's top left across its
// width.
#include <cstdint>
#include <functional>
#include <optional>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/runtime/style.hpp"

namespace rumble_kiln::views::rack {

struct CardFrame {
  std::optional<orvix_kit::primitives::Colour> accent;  // none: the theme's accent
  orvix_kit::runtime::KitId id = orvix_kit::runtime::kNoId;
  orvix_kit::runtime::Margin margin{};
  float glow = 0.0f;  // 0..1
  bool enabled = false;
  bool selected = false;
  bool raised = false;
  bool sheen = false;
  std::uint8_t radius = 0;
};

// content draws from its region's top left and returns the height it used;
// the result is the frame's rectangle.
orvix_kit::runtime::Rect draw_card_frame(orvix_kit::runtime::Region& region, const CardFrame& frame,
                                         const std::function<float(orvix_kit::runtime::Region&)>& content);

// The outline's lean towards the accent (0..1).
float card_outline_amount(bool enabled, bool selected, bool dark, float hover);

}  // namespace rumble_kiln::views::rack

#pragma once
// What the overlays (modal, sheets, decision and about dialogs, callouts,
// toasts, status bar) draw their contents with: text in the kit's fonts,
// the kit's buttons and icon buttons placed at a point, the close button,
// and the two small controls the kit has no widget for yet, the checkbox and
// the spinner, drawn with the kit painter and the kit's icons.
#include <cstdint>
#include <string>
#include <string_view>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {

using primitives::Colour;
using runtime::KitId;
using runtime::Rect;
using runtime::Region;
using runtime::Vec2;

// Which kit face a text is set in: Inter Regular, SemiBold (titles) or the
// monospace family (paths and build values).
enum class OverlayFace : std::uint8_t { body, strong, monospace };

// Size of a text at a point size, wrapped at wrap_width when it is positive.
Vec2 overlay_text_size(const runtime::KitContext& ctx, std::string_view text, float size, float wrap_width = 0.0f,
                       OverlayFace face = OverlayFace::body);
// Draws the text with its top-left corner at pos through the painter (so its
// opacity applies); returns its size.
Vec2 overlay_text(const Region& region, Vec2 pos, std::string_view text, float size, Colour colour,
                  float wrap_width = 0.0f, OverlayFace face = OverlayFace::body);

// One line fitted to a width: the whole text, or its longest prefix of whole
// characters followed by "…" (cut set).
struct FittedLine {
  std::string text;
  bool cut = false;
};
FittedLine overlay_fit_line(const runtime::KitContext& ctx, std::string_view text, float size, float max_width,
                            OverlayFace face = OverlayFace::body);

// A kit button description: label, variant, size and leading icon.
KitButton overlay_kit_button(std::string_view label, ButtonVariant variant, SizeVariant size,
                             IconId leading_icon = kNoIcon);

// The width a kit button takes for its label and icons.
float overlay_button_width(const Region& region, const KitButton& button);
// A kit button with its top-left corner at `at`, under the region's id +
// salt; disabled (faded, no clicks) when enabled is false.
ControlResponse overlay_button(Region& region, std::string_view salt, Vec2 at, const KitButton& button,
                               bool enabled = true);
// A kit button whose right edge is at right_x; returns its response and
// moves right_x to the button's left edge.
ControlResponse overlay_button_from_right(Region& region, std::string_view salt, float& right_x, float top,
                                          const KitButton& button, bool enabled = true);
// A kit icon button with its top-left corner at `at`.
ControlResponse overlay_icon_button(Region& region, std::string_view salt, Vec2 at, const IconButton& button);

// The close button of sheets, toasts and callouts: the kit's quiet icon
// button with the cross (76), centred in the slot. True when clicked.
bool overlay_close_button(Region& region, std::string_view salt, Rect slot, std::string_view label,
                          IconButtonSize size = IconButtonSize::medium);

// The kit's tone icon badge, `size` points across, top-left at `at`, with
// its glyph painted from the kit's icon set.
Rect overlay_badge(Region& region, std::string_view salt, Vec2 at, icons::IconId icon, std::uint8_t tone, float size);

// Paints a kit glyph centred in the rectangle.
void paint_overlay_icon(const runtime::KitPainter& painter, icons::IconId icon, Rect rect, Colour colour);

// A checkbox: a 16-point rounded box, the check mark (131) when set, and the
// label at `label_size` in `label_colour` 7 points after it. A click of the
// box or label (or Space/Enter while focused) flips the value. Returns the
// response (rect covers box and label).
ControlResponse overlay_checkbox(Region& region, std::string_view salt, Vec2 at, bool& value, std::string_view label,
                                 float label_size, Colour label_colour);

// The kit's spinner: a three-quarter ring turning once per 0.9 s, `size`
// points across; with reduced motion it stands still. Asks for repaints while
// it turns.
void overlay_spinner(Region& region, std::string_view salt, Vec2 centre, float size, Colour colour);

}  // namespace orvix_kit::components

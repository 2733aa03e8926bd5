#pragma once
// The one frame every application modal runs in (settings, save voice,
// tuner): a card centred over a dimmed backdrop, animated in, with a header
// band (icon badge, title, subtitle, close button), a divider and a body that
// grows with its content up to the card's limit and scrolls beyond it. The
// frame keeps no open flag: the caller shows it in every frame its own flag
// is set and queues the action that clears the flag when close is requested
// (the close button; Escape or a press and a release on the backdrop while
// this modal holds the modal focus and no popup is open). GUI thread only.
//
// The frame is the modal scope (its floating area, the scrim, the card's
// shadow and edge, the entrance motion and the ways to close it) around one
// of the shell's three tinted panels, which carries the card's fill, rounding
// and contents: panel A the save-voice window's, B the settings window's, C
// the shell's own modal's (the tuner). Each layer body below runs the scope
// with its panel.
#include <functional>
#include <optional>
#include <string_view>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace rumble_kiln::views::shell {

using orvix_kit::runtime::KitId;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;

struct ModalSpec {
  std::optional<float> max_height;
  KitId id = orvix_kit::runtime::kNoId;
  std::string_view title;
  std::string_view close_label;
  std::string_view subtitle;
  float preferred_width = 560.0f;  // NaN: as wide as the window allows
  std::uint8_t icon = 230;
  std::uint8_t icon_badge_tone = 1;  // 5: no badge
  bool close_button = true;
  bool scrim_closes = true;
  bool escape_closes = true;
  bool measure_first = false;
};

struct ModalFrameResult {
  Rect card;
  bool close_requested = false;
};

// The body content draws into the region given (its width is the inner
// width) and returns the height it used.
using ModalBody = std::function<float(Region&)>;

// The card's size for a window, as the frame lays it out.
struct ModalCardSize {
  Rect placement;  // P
  float width = 0.0f;
  float height_limit = 0.0f;
  float inner_width = 0.0f;
};
ModalCardSize modal_card_size(const ModalSpec& desc, orvix_kit::runtime::Vec2 screen);

// A tinted panel: a card whose top left and width are top's, at most
// height_limit high, filled with fill under its contents with its corners
// rounded; the contents paint the header band in header and the divider.
struct TintedPanel {
  Rect top;  // top left, width and height limit
  orvix_kit::primitives::Colour fill;
  orvix_kit::primitives::Colour header;
  orvix_kit::primitives::Colour divider;
  float rounding = 12.0f;
};
// Draws the panel's contents from its top left and returns the height used.
using TintedContent = std::function<float(Region&, const TintedPanel&)>;
// Each returns the card: the panel's width, as high as its contents up to
// the limit.
Rect draw_tinted_panel_a(Region& area, const TintedPanel& panel, const TintedContent& content);
Rect draw_tinted_panel_b(Region& area, const TintedPanel& panel, const TintedContent& content);
Rect draw_tinted_panel_c(Region& area, const TintedPanel& panel, const TintedContent& content);
using TintedPanelDraw = Rect (*)(Region&, const TintedPanel&, const TintedContent&);

// The modal scope with the contents (header, divider, body) in the tinted
// panel given. The panel and everything drawn in it take the card's fade.
ModalFrameResult show_modal_frame(const ModalSpec& desc, Region& root, const ModalBody& body,
                                  TintedPanelDraw tinted_panel);

// The layer bodies of the shell's modals.
ModalFrameResult settings_layer_body(const ModalSpec& desc, Region& root, const ModalBody& body);
ModalFrameResult save_voice_layer_body(const ModalSpec& desc, Region& root, const ModalBody& body);
ModalFrameResult shell_modal_layer_body(const ModalSpec& desc, Region& root, const ModalBody& body);

}  // namespace rumble_kiln::views::shell

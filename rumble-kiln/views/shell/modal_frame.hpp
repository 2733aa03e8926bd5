#pragma once
// The one frame every application modal runs in (settings, save voice,
// tuner): a card centred over a dimmed backdrop, animated in, with a header
// band (icon badge, title, subtitle, close button), a divider and a body that
// grows with its content up to the card's limit and scrolls beyond it. The
// frame keeps no open flag: the caller shows it in every frame its own flag
// is set and queues the action that clears the flag when close is requested
// (the close button; Escape or a press and a release on the backdrop while
// this modal holds the modal focus and no popup is open). GUI thread only.
#include <functional>
#include <optional>
#include <string_view>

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

ModalFrameResult show_modal_frame(const ModalSpec& desc, Region& root, const ModalBody& body);

}  // namespace rumble_kiln::views::shell

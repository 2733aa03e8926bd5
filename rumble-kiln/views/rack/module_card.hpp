#pragma once
// One module card of the rack page: the header row (drag grip, stomp
// switch, name and summary, reset, remove), a status line while the module
// is enabled, and, when expanded, the body with the module screen, the
// primary controls and the collapsible sections (card_layout.hpp). A card
// keeps no state of its own: its expanded flag and the selection are the
// caller's, section open flags live in kit memory. It only queues actions.
//
// GUI thread, inside a frame. Draws from the region's top left across its
// width.
#include <optional>
#include <string_view>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/application/actions/action.hpp"
#include "rumble-kiln/views/rack/card_layout.hpp"
#include "rumble-kiln/views/screens/module_screen.hpp"

namespace rumble_kiln::views::rack {

using application::ActionQueue;
using orvix_kit::components::ControlResponse;
using orvix_kit::primitives::Colour;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;
using orvix_kit::theme::ThemeTokens;

inline constexpr float kCardHeaderHeight = 24.0f;

struct CardInputs {
  bool expanded = false;
  // The rack is live: an enabled module's stomp switch pulses.
  bool live = false;
  bool audio_running = false;
  float sample_rate_hz = 48000.0f;
  screens::ScreenReadings readings{};
};

struct CardResult {
  ControlResponse grip;
  // This frame the held grip's pointer left the press point: a drag starts
  // (once per press).
  bool drag_started = false;
  bool toggle_expand = false;
  Rect rect;
  // How far a section that just opened asks the page to scroll.
  std::optional<float> scroll_request;
};

// The status line's English text, if the card shows one.
std::optional<std::string_view> card_status_english(ModuleKind module, const ModuleDescriptor& descriptor,
                                                    const ModuleBlock& values, bool expanded);

CardResult draw_module_card(Region& region, ModuleKind module, const ModuleDescriptor& descriptor,
                            const ModuleBlock& values, bool selected, const CardInputs& inputs, ActionQueue& actions);

// The expanded body; returns its height. scroll_request as in CardResult.
float draw_card_body(Region& region, ModuleKind module, const ModuleDescriptor& descriptor, const ModuleBlock& values,
                     Colour accent, const ThemeTokens& tokens, const CardInputs& inputs, ActionQueue& actions,
                     std::optional<float>& scroll_request);

}  // namespace rumble_kiln::views::rack

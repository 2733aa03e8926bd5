#pragma once
// The deck's A/B compare strip (the A and B slot buttons, a divider and the
// copy button) and the hairline under the deck's content.
//
// GUI thread, inside a frame.
#include <array>
#include <cstdint>
#include <string>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::shell::deck {

using application::ActionQueue;
using orvix_kit::primitives::Colour;
using orvix_kit::runtime::Region;

// The colours the deck draws its small controls with.
struct DeckColours {
  Colour selected_fill;
  Colour hover_fill;
  Colour strong_text;
  Colour muted_text;
  Colour divider;
  Colour border;
};
DeckColours deck_colours(const orvix_kit::theme::ThemeTokens& tokens);

struct AbSlot {
  std::string letter;
  std::string tooltip;
  std::uint8_t id = 0;  // 0 A, 1 B
  Colour colour;        // A teal, B amber
};

struct AbSlotData {
  std::array<AbSlot, 2> slots;
  std::uint8_t active = 0;
  std::string copy_text;     // "A→B" or "B→A"
  std::string copy_tooltip;  // "Copy Slot A into Slot B" or the reverse
  DeckColours colours;
  bool dark = true;
};

inline constexpr float kAbSlotSize = 24.0f;
inline constexpr float kAbCopyWidth = 34.0f;
// Two slots, the divider and the copy button with the 1-point gaps.
inline constexpr float kAbStripWidth = 2.0f * kAbSlotSize + 4.0f + kAbCopyWidth + 3.0f;

// From the region's top left, 24 points high: a click on the slot that is
// not active queues SwapAB, a click on the copy button CopySlot. Returns the
// width it took.
float draw_ab_slots(Region& region, const AbSlotData& data, ActionQueue& actions);

// A 1-point line 12 points in from each side, half a point above the
// rectangle's bottom, in the colour.
void draw_deck_hairline(const Region& region, orvix_kit::runtime::Rect deck, Colour colour);

}  // namespace rumble_kiln::views::shell::deck

#pragma once
// The rack page's card list: one module card per chain entry, in chain
// order, 5 points apart, or the empty-chain notice. It keeps the cards'
// expanded flags in the view state (a flag never set follows the module's
// enabled flag), starts a card drag from a card's grip, honours the reveal
// request (expand the card, bring it into view, then clear the request) and
// records where each card went for the drop rule.
//
// Each card is drawn into a draw list of its own (a Dear ImGui child
// window): sixteen expanded cards hold more vertices than one 16-bit-indexed
// draw list can address.
//
// GUI thread, inside a frame.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/views/rack/module_card.hpp"

namespace rumble_kiln::views::rack {

using application::UiState;
using engine::domain::rack::RackState;

// Where one card was drawn this frame.
struct CardPlacement {
  std::size_t position = 0;
  std::uint8_t module = 0;
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

struct CardListInputs {
  std::span<const ModuleKind> chain;
  bool live = false;
  bool audio_running = false;
  float sample_rate_hz = 48000.0f;
  screens::ScreenReadings readings{};
  // Every card is drawn at this opacity (the rack's bypass dimming).
  float opacity = 1.0f;
  // The kit-memory key of the page's drag slot.
  orvix_kit::runtime::KitId drag_slot = orvix_kit::runtime::kNoId;
  // The part of the page on screen.
  Rect visible;
};

struct CardListResult {
  std::vector<CardPlacement> placements;
  // How far the page should scroll (down positive) to show what was asked.
  std::optional<float> scroll_request;
  float height = 0.0f;
};

// The module whose card is drawn selected: the selection, or the
// compressor while nothing is selected.
std::uint8_t card_list_selected(const UiState& ui);
// Whether the card of the module is expanded (flag, or its enabled flag).
bool card_expanded(const UiState& ui, const RackState& rack, ModuleKind module);

CardListResult draw_rack_card_list(Region& region, const RackState& rack, const CardListInputs& inputs, UiState& ui,
                                   ActionQueue& actions);

// The drag slot: the module whose card is dragged, 16 when none.
std::uint8_t rack_drag_slot_load(const orvix_kit::runtime::KitContext& ctx, orvix_kit::runtime::KitId slot);
void rack_drag_slot_store(orvix_kit::runtime::KitContext& ctx, orvix_kit::runtime::KitId slot, std::uint8_t module);
void rack_drag_slot_clear(orvix_kit::runtime::KitContext& ctx, orvix_kit::runtime::KitId slot);

}  // namespace rumble_kiln::views::rack

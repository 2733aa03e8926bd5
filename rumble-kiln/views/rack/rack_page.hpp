#pragma once
// The rack page in the centre column: the toolbar row, a 6-point gap and a
// vertically scrolling page that shows (in the narrow layout) the output and
// input rows, then one card per chain module. Dragging a card's grip
// reorders the chain: while the drag lasts a marker shows where the card
// would land and a ghost of the module follows the pointer; releasing the
// primary button queues one MoveModule. Escape, or a frame with no pointer
// button held, abandons the drag.
//
// GUI thread, inside a frame; views queue actions only. The drop rule is
// pure.
#include <cstddef>
#include <cstdint>
#include <span>

#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/views/rack/card_list.hpp"

namespace rumble_kiln::views::rack {

using application::ShellViewModel;

// The toolbar's row of small controls; the standalone program's Bypass button
// is of regular size, and its row grows to hold it, the small controls
// centred beside it.
inline constexpr float kToolbarHeight = 24.0f;
inline constexpr float kToolbarBypassHeight = 28.0f;
constexpr float rack_toolbar_height(bool embedded) { return embedded ? kToolbarHeight : kToolbarBypassHeight; }
inline constexpr float kDropMarkerWidth = 2.5f;
inline constexpr Colour kDropMarkerColour = orvix_kit::primitives::rgb(0x2dd4bf);

struct DropResult {
  bool show_marker = false;
  float marker_y = 0.0f;
  std::size_t target = 0;
  float marker_left = 0.0f;
  float marker_right = 0.0f;
};

// Where the dragged card (chain position `dragged`) lands for a pointer at
// pointer_y: the first card whose vertical midpoint lies strictly below the
// pointer decides; below every midpoint the card goes last. Always gives a
// target (the dragged position itself for an empty list).
DropResult rack_drop_index_at(std::span<const CardPlacement> cards, std::size_t dragged, float pointer_y);

// The ghost of the dragged module, 12 points right of and 14 above the
// pointer, over everything on the page.
void draw_rack_drag_ghost(Region& region, ModuleKind module, float x, float y);

// "{active} of {total} active" over the first min(chain length, 16) modules.
struct ActiveCount {
  std::size_t active = 0;
  std::size_t total = 0;
};
ActiveCount rack_active_count(const RackState& rack);

struct RackColumnInputs {
  bool rows = false;  // the narrow layout's output and input rows
  bool live = false;
  std::uint8_t dragged = application::kNoModule;
  orvix_kit::runtime::KitId drag_slot = orvix_kit::runtime::kNoId;
  Rect visible;
  // Where the pointer is (also outside the page), if known.
  std::optional<orvix_kit::runtime::Vec2> pointer;
};
// The page's scrolled content; returns its height, and the scroll the
// cards asked for.
float draw_rack_column(Region& region, const ShellViewModel& vm, UiState& ui, const RackColumnInputs& inputs,
                       ActionQueue& actions, std::optional<float>& scroll_request);

// The toolbar row: the rack toolbar (24 points high, the full width).
void draw_rack_toolbar_row(Region& row, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);

void draw_rack_page(Region& region, const ShellViewModel& vm, UiState& ui, bool show_strips, ActionQueue& actions);

}  // namespace rumble_kiln::views::rack

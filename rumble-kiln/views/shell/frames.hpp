#pragma once
// The frames the shell places its views in: the deck band under the title
// bar, the side panel's frame, the studio rail's frame and the rack column,
// and the record of where the last pass put them (for the harness and the
// gallery). The views inside the frames come with their own files.
#include <optional>

#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::shell {

using application::ActionQueue;
using application::ShellViewModel;
using application::UiState;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;

inline constexpr float kDeckHeight = 40.0f;

// The deck: a 40-point band filled with the surface colour, 12 points of
// margin left and right, a hairline along its bottom 12 points in from each
// side. Returns what it leaves of the region.
Rect draw_deck(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);
// The left column: surface fill, 10 points of margin on every side.
void draw_side_tabs_frame(Region& pane, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);
// The right column: surface fill, margins 12 left and right and 10 top and
// bottom.
void draw_studio_rail_frame(Region& pane, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);
// The rack column: no fill, margins 12 and 10; the rack page shows the
// master strips itself when the studio rail is not on screen.
void draw_shell_panes_plain(Region& pane, const ShellViewModel& vm, UiState& ui, bool show_strips,
                            ActionQueue& actions);

// Where the columns went in the last pass (none: not on screen).
struct ShellColumns {
  std::optional<Rect> side_panel;
  std::optional<Rect> rack_column;
  std::optional<Rect> studio_rail;
  bool show_strips = false;
};
ShellColumns shell_columns_get(const orvix_kit::runtime::KitContext& ctx);
void shell_columns_reset(orvix_kit::runtime::KitContext& ctx);

}  // namespace rumble_kiln::views::shell

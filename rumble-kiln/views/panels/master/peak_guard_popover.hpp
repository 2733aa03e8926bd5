#pragma once
// What the Peak Guard popover holds: the limiter switch, the choice between
// live monitoring and true peak, the line that explains the choice, and the
// four guard sliders two by two.
//
// GUI thread, inside a frame; its effect is the queued actions.
#include <array>
#include <string_view>

#include "rumble-kiln/views/panels/master/peak_guard.hpp"

namespace rumble_kiln::views::panels::master {

struct PeakGuardPopoverData {
  float available_width = 0.0f;  // the popover's width
  bool limiter_on = false;
  std::string_view switch_label;
  GuardLatency latency;
  const Catalog* catalog = nullptr;
  std::array<std::string_view, kGuardRowCount> labels{};
  std::array<float, kGuardRowCount>* values = nullptr;  // the sliders' value cells
  HeldGuardRow* held = nullptr;
  const GuardIds* ids = nullptr;
  ActionQueue* actions = nullptr;
};

inline constexpr float kGuardGridGap = 8.0f;

// The body's width: the available width less 24 points, at least 80.
float peak_guard_body_width(float available_width);

// Draws the body from the region's top left; returns its height.
float draw_peak_guard_popover(Region& region, const PeakGuardPopoverData& data);

// One grid row: the controls 2·row and 2·row + 1, one a column, each in an
// id scope of its own position. Returns the row's height.
float draw_peak_guard_grid_row(Region& region, const PeakGuardPopoverData& data, std::size_t row, float top,
                               float width);

}  // namespace rumble_kiln::views::panels::master

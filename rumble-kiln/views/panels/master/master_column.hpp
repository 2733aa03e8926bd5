#pragma once
// The master column of the studio rail: the master level strip, a hairline,
// and the signal-chain strip, which selects modules (and asks the rack page
// to reveal the card), switches them on and off and reorders them by
// dragging their chips. While the rack is bypassed the column is dimmed.
//
// GUI thread, inside a frame. Each view draws from the region's top left
// across its width, queues actions only, and returns the height it used.
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::panels::master {

using application::ActionQueue;
using application::ShellViewModel;
using application::UiState;
using orvix_kit::runtime::Region;

// The OUT bar (output RMS and peak, the chain's clip mark) over the IN bar,
// 4 points apart; length at least 40 points.
float draw_master_meter_pair(Region& region, float output_rms_db, float output_peak_db, float input_db, bool clip,
                             float length);

float draw_chain_strip(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);
float draw_master_column(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);

// The studio rail's content: the master column in the vertical scroll area
// "right-studio-rail" (at least 80 × 80 points; the wheel scrolls it).
void draw_studio_rail_content(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);

}  // namespace rumble_kiln::views::panels::master

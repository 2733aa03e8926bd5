#pragma once
// The settings dialog's segmented rows: sample rate and buffer (stacked,
// with the latency hint), and Theme with Accent, which together queue at
// most one appearance change per frame.
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/state/model/state.hpp"

namespace rumble_kiln::views::panels::settings {

void draw_sample_rate_row(orvix_kit::runtime::Region& region, const state::AudioSettings& requested,
                          state::ActionQueue& actions);
void draw_buffer_latency_row(orvix_kit::runtime::Region& region, const state::AudioSettings& requested,
                             state::ActionQueue& actions);
void draw_appearance_section(orvix_kit::runtime::Region& region, state::PackedAppearance appearance,
                             state::ActionQueue& actions);

}  // namespace rumble_kiln::views::panels::settings

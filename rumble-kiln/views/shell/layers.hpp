#pragma once
// Small frames the shell's dialogs run their content in: a column of a fixed
// width and the save bar's button. (The modal layers, the decision sheet's
// layer and frame, and the about footer are the modal frame's and the kit's
// sheets' own.) They draw nothing beyond what they state and queue no
// actions. GUI thread only.
#include <functional>
#include <string_view>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace rumble_kiln::views::shell {

using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;

// Draws into the region given and returns the height it used.
using ColumnContent = std::function<float(Region&)>;

// A column exactly `width` wide (its least and greatest width) from the
// region's top left down to its bottom; returns what the content used.
float draw_fixed_width_column(Region& region, std::string_view salt, float width, const ColumnContent& content);

inline constexpr std::uint8_t kSaveBarButtonIcon = 110;

// The save bar's button: the kit's push button with icon 110 at the
// region's top left, shown disabled unless enabled.
orvix_kit::components::ControlResponse save_bar_button(Region& region, std::string_view label, bool enabled);

}  // namespace rumble_kiln::views::shell

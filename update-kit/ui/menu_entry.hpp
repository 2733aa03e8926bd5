#pragma once
// The Help menu's "Software Update" entry. It draws nothing until the
// updater's driver has run its first frame (and so never in the plug-in,
// which has no updater); a click opens the update dialog and closes the menu.
#include <cstdint>

#include "orvix-kit/runtime/region.hpp"
#include "update-kit/ui/updater_state.hpp"

namespace update_kit::ui {

// Icon 61 while an update waits for the user (available, downloaded), else 93.
std::uint8_t software_update_menu_icon(const UpdateState& state);

// Draws the entry in the Help menu's region; true when it was clicked.
bool software_update_menu_item(orvix_kit::runtime::Region& region);

}  // namespace update_kit::ui

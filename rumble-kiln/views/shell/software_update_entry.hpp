#pragma once
// The updater's "Software Update" entry of the Help menu, drawn into the
// menu's rows; true when it was chosen.
#include "orvix-kit/runtime/region.hpp"

namespace rumble_kiln::views::shell {

bool software_update_menu_item(orvix_kit::runtime::Region& rows);

}  // namespace rumble_kiln::views::shell

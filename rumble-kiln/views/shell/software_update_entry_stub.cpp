// The Help menu's software-update entry. The program has no updater in this
// build, so the entry draws nothing and reports nothing.
#include "rumble-kiln/views/shell/software_update_entry.hpp"

namespace rumble_kiln::views::shell {

bool software_update_menu_item(orvix_kit::runtime::Region&) { return false; }

}  // namespace rumble_kiln::views::shell

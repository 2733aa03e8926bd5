// The Help menu's software-update entry: the updater's own menu row, which
// draws nothing where no updater runs (the plug-in).
#include "rumble-kiln/views/shell/software_update_entry.hpp"

#include "update-kit/ui/menu_entry.hpp"

namespace rumble_kiln::views::shell {

bool software_update_menu_item(orvix_kit::runtime::Region& rows) {
  return update_kit::ui::software_update_menu_item(rows);
}

}  // namespace rumble_kiln::views::shell

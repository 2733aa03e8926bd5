/*
 * Draws the update entry with an icon chosen from the shared state, and on a click sets the flag
 * that makes the driver show the dialog.
 */
#include "update-kit/ui/menu_entry.hpp"

#include "orvix-kit/menu/menu_button.hpp"
#include "orvix-kit/menu/menu_item.hpp"
#include "update-kit/ui/texts.hpp"

namespace update_kit::ui {

std::uint8_t software_update_menu_icon(const UpdateState& state) {
  return std::holds_alternative<state::Available>(state) || std::holds_alternative<state::Downloaded>(state) ? 61 : 93;
}

bool software_update_menu_item(orvix_kit::runtime::Region& region) {
  const std::shared_ptr<UpdaterShared> shared = updater_shared_find(region.ctx());
  if (!shared) return false;
  std::uint8_t icon = 93;
  {
    // The lock covers just the icon choice and is free again while the menu draws.
    std::lock_guard lock(shared->mutex);
    icon = software_update_menu_icon(shared->state);
  }
  orvix_kit::menu::MenuEntry entry =
      orvix_kit::menu::menu_entry_new(std::string(update_texts_for_language(region.ctx()).title));
  entry.icon = icon;
  if (!orvix_kit::menu::menu_entry_add(entry, region).clicked) return false;
  {
    std::lock_guard lock(shared->mutex);
    // The update state is left alone, so the dialog opens on whatever stands there.
    shared->dialog_open = true;
  }
  orvix_kit::menu::menu_close_chain(region);
  return true;
}

}  // namespace update_kit::ui

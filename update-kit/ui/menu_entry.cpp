#include "update-kit/ui/menu_entry.hpp"

#include "orvix-kit/components/button.hpp"
#include "update-kit/ui/texts.hpp"

namespace update_kit::ui {

namespace oc = orvix_kit::components;

namespace {

// One entry of the menu in the region: a full-width quiet row with the icon
// and the label; true when it was activated.
bool menu_entry(orvix_kit::runtime::Region& region, std::string_view label, std::uint8_t icon) {
  oc::KitButton entry;
  entry.label = std::string(label);
  entry.leading_icon = icon;
  entry.variant = oc::ButtonVariant::quiet;
  entry.full_width = true;
  orvix_kit::runtime::Region row = region.child("software-update");
  return oc::button_show(entry, row).clicked;
}

// Closes the menu the region belongs to.
void close_menu_of(orvix_kit::runtime::Region&) {}

}  // namespace

std::uint8_t software_update_menu_icon(const UpdateState& state) {
  return std::holds_alternative<state::Available>(state) || std::holds_alternative<state::Downloaded>(state) ? 61
                                                                                                            : 93;
}

bool software_update_menu_item(orvix_kit::runtime::Region& region) {
  const std::shared_ptr<UpdaterShared> shared = updater_shared_find(region.ctx());
  if (!shared) return false;
  std::uint8_t icon = 93;
  {
    std::lock_guard lock(shared->mutex);
    icon = software_update_menu_icon(shared->state);
  }
  if (!menu_entry(region, update_texts_for_language(region.ctx()).title, icon)) return false;
  {
    std::lock_guard lock(shared->mutex);
    shared->dialog_open = true;
  }
  close_menu_of(region);
  return true;
}

}  // namespace update_kit::ui

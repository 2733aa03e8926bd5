#pragma once
// The rows of the kit's menus: an optional icon or check mark, a label, an
// optional shortcut hint at the right, a hover and focus highlight, and the
// danger and highlight styles. A row reports its natural width and itself
// to the menu it is drawn in, so that the menu is as wide as its widest row
// and the arrow keys can walk the rows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/menu/navigation.hpp"

namespace orvix_kit::menu {

using components::ControlResponse;
using components::KeyboardShortcut;
using runtime::Region;

struct MenuEntry {
  std::string label;
  std::optional<KeyboardShortcut> shortcut;  // shown as a hint only
  bool enabled = true;
  bool checked = false;    // the check mark (icon 131) replaces the icon
  bool danger = false;     // label and icon in the danger colour
  bool highlight = false;  // amber highlight and orange label
  icons::IconId icon = icons::kNoIcon;
};

inline constexpr icons::IconId kCheckIcon = 131;

// An enabled, unchecked item without a shortcut or icon.
MenuEntry menu_entry_new(std::string label);

// Shows the row at the region's layout position (the next row of the menu
// when the region is a menu's content). A click (primary button or keyboard
// activation) means the caller chooses the entry and closes the menu
// (`menu_close_chain`). A disabled item is shown through add_enabled_menu_item.
ControlResponse menu_entry_add(const MenuEntry& item, Region& region);
// With enabled false in an enabled region, the item is shown in a disabled
// child region (faded, not interactive); otherwise as it is.
ControlResponse add_enabled_menu_item(Region& region, bool enabled, const MenuEntry& item);

// A separating rule between rows (a hairline with a little space around it).
void menu_separator_show(Region& region);

// Natural width of a row: label (13 pt) + hint (12 pt) + 64, at least 200.
float menu_item_natural_width(float label_width, float hint_width);

// The popup bookkeeping of a menu title: registers the popup as open when the
// title was activated by the keyboard or clicked by the primary button (or
// clicked by another button while the popup is open), and keeps it while it is
// open; state becomes 2 for a keyboard activation or a primary click, else it
// is left as passed in.
struct MenuTitlePopup {
  ControlResponse response;
  std::uint8_t state = 0;
};
MenuTitlePopup menu_popup_for_title(KitContext& ctx, const ControlResponse& title, KitId popup, std::uint8_t state);

// Width of a row of menu titles: the texts in the button text style's font
// (14 points) + 14 per text + 1 per gap; 0 for no texts.
float measure_label_row_width(const KitContext& ctx, std::span<const std::string_view> texts);

}  // namespace orvix_kit::menu

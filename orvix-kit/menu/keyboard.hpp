#pragma once
// The keyboard operations of menus, menu buttons and the bar. Keys with Ctrl
// or Command held are never taken by these; Shift and Alt do not prevent
// them. menu_button_show, menu_navigation_scope and menu_bar_keyboard_navigation
// call them in their fixed order; they are public so that a custom menu
// widget can use the same rules.
#include <optional>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/menu/navigation.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::menu {

using components::ControlResponse;
using runtime::Region;

// Closes the menu (a nested one through its parent's open submenu, a top-level
// one by closing its popup), marks it closed by the keyboard and gives focus
// back to its anchor, with a repaint.
void menu_close_and_refocus(Region& region, const MenuIds& ids);

// Moves from the menu to the next (previous with reverse) enabled top-level
// menu of its bar, wrapping; nothing without a bar.
void menu_bar_switch_title(Region& region, const MenuIds& ids, bool reverse);

// A menu button's own keys (enabled, window and button focused): in a bar or
// stand-alone Up (tried first) asks to open with the last item focused and
// Down with the first; nested, Right asks to open with the first. The result
// is whether the last item is to be focused; none when no key asked.
std::optional<bool> menu_button_keyboard_keys(Region& region, const ControlResponse& button, bool nested);

// Opens a button's menu after its keys asked for it: the button takes focus
// (with a repaint); a nested submenu is marked shown and made the root
// menu's open submenu, a top-level menu's popup is opened.
void menu_title_keyboard_open(Region& region, const ControlResponse& button, bool nested, KitId menu, bool requested);

// After a nested submenu was drawn: while it is keyboard-navigated (and not
// closed by the keyboard), and its button was not clicked while it was open,
// it stays the root menu's open submenu although the pointer is elsewhere.
void menu_keep_submenu_open(Region& region, KitId submenu, bool clicked, bool open);

// The focus outline of a closed menu button: a button clicked by the primary
// pointer button while flagged open first gives up focus; then, with window
// and button focused and the pointer not over it, an outline inset by 0.75,
// corner radius 5, 1 point of accent_strong.
void menu_title_focus_ring(Region& region, const ControlResponse& button, const theme::ThemeTokens& tokens, bool open);

// The root menu of the region gets the item as its open submenu.
void menu_item_set_submenu_open(Region& region, KitId item);

}  // namespace orvix_kit::menu

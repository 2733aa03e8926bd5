#pragma once
// Menu records and the operations that make menus usable from the keyboard:
// what each menu and each menu bar remembers between frames (kit memory),
// the menu look, row-width alignment, picking the next item, and the
// per-menu state of the kit's popup machinery (open submenu, last pass
// shown) with its two staleness rules.
//
// Everything here runs on the GUI thread inside a frame; each accessor is
// one kit-memory operation and returns a copy.
#include <cstdint>
#include <optional>
#include <span>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/kit_state.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/runtime/style.hpp"
#include "orvix-kit/theme/tokens.hpp"

struct ImGuiWindow;

namespace orvix_kit::menu {

using runtime::ItemList;
using runtime::ItemListEntry;
using runtime::KitContext;
using runtime::KitId;
using runtime::kNoId;

// The four ids a menu's content receives from the button that opened it
// (0 = none).
struct MenuIds {
  KitId anchor = kNoId;  // the button (or item) that opened the menu
  KitId menu = kNoId;    // the popup: anchor + "popup" at top level, anchor + "submenu" nested
  KitId parent = kNoId;  // the menu holding a nested button; 0 at top level
  KitId bar = kNoId;     // the bar of a top-level menu (or its chain); 0 without one
  friend constexpr bool operator==(const MenuIds&, const MenuIds&) = default;
};

inline constexpr std::string_view kPopupSalt = "popup";
inline constexpr std::string_view kSubmenuSalt = "submenu";
// Rows are never laid out narrower than this.
inline constexpr float kMenuMinRowWidth = 232.0f;
// A row's natural width is never less than this.
inline constexpr float kMenuItemMinWidth = 200.0f;
inline constexpr float kMenuRowHeight = 28.0f;
inline constexpr float kMenuMargin = 6.0f;
inline constexpr float kMenuItemSpacing = 2.0f;

// One per menu, rebuilt every frame the menu is drawn; under
// menu + "orvix-menu-navigation".
struct MenuNavigationState {
  ItemList item_list;            // items in drawing order, this frame
  std::uint64_t shown_pass = 0;  // pass number of the frame that last drew the menu
  KitId bar_id = kNoId;
  float widest_row = 0.0f;  // widest row measured this frame
  float row_width = 0.0f;   // the width rows are laid out to (read as at least 232)
  bool keyboard_active = false;
  bool closed_by_keyboard = false;
  std::optional<bool> pending_focus;  // none; false = first item; true = last item
  friend bool operator==(const MenuNavigationState&, const MenuNavigationState&) = default;
};

// One per bar; under bar + "orvix-menu-bar-navigation".
struct MenuBarNavigationState {
  ItemList item_list;                      // top-level buttons registered this frame
  KitId open_request = kNoId;              // button whose menu opens next (0 none)
  std::optional<bool> open_request_focus;  // first/last focus for that menu
  std::uint64_t shown_pass = 0;
  KitId switch_target = kNoId;  // where Left/Right inside a menu moved to
  // Pointer-hover switching: the title opened by hover, the title the
  // pointer was last over, whether the open menu came from a hover switch
  // and where the pointer was then.
  KitId hover_open = kNoId;
  KitId hover_title = kNoId;
  bool hover_switched = false;
  runtime::Vec2 hover_pointer;
  friend bool operator==(const MenuBarNavigationState&, const MenuBarNavigationState&) = default;
};

// The popup machinery's own state per menu, under menu + "menu_state".
struct ToolkitMenuState {
  KitId open_submenu = kNoId;
  std::uint64_t shown_pass = 0;
  friend constexpr bool operator==(const ToolkitMenuState&, const ToolkitMenuState&) = default;
};

// --- Records -------------------------------------------------------------
std::optional<MenuNavigationState> menu_nav_state_load(const KitContext& ctx, KitId menu);
void menu_nav_state_store(KitContext& ctx, KitId menu, MenuNavigationState state);
// Stores the state with keyboard_active set, closed_by_keyboard clear and
// pending_focus = last.
void menu_nav_set_pending(KitContext& ctx, KitId menu, bool last);
// The width the menu's rows are laid out to from the next pass on.
void menu_nav_store_width(KitContext& ctx, KitId menu, float width);
// Puts a pending focus back (a pass that handled no keys, or rows not yet
// registered).
void menu_nav_restore_pending(KitContext& ctx, KitId menu, std::optional<bool> pending);
void menu_nav_set_keyboard_active(KitContext& ctx, KitId menu);
// The root heading (the top-level item a nested chain belongs to), 0 when absent.
KitId menu_root_heading_get(const KitContext& ctx, KitId menu);
void menu_root_heading_set(KitContext& ctx, KitId menu, KitId heading);

MenuBarNavigationState menu_bar_nav_state_load(const KitContext& ctx, KitId bar);
void menu_bar_nav_state_store(KitContext& ctx, KitId bar, MenuBarNavigationState state);
// Applies the change to the bar's record in place (a fresh record when it
// has none).
template <class F>
void menu_bar_nav_state_update(KitContext& ctx, KitId bar, F&& change) {
  ctx.memory().update<MenuBarNavigationState>(runtime::keys::menu_bar_navigation(bar), std::forward<F>(change));
}
// Keeps the titles of this frame as the bar's complete item list.
void menu_bar_items_store(KitContext& ctx, KitId bar, const ItemList& items);
// The bar's complete item list of the previous frame, if it has one.
std::optional<ItemList> menu_bar_complete_list(const KitContext& ctx, KitId bar);
// Adds a title to the bar's list of this frame, in drawing order.
void menu_bar_register_title(KitContext& ctx, KitId bar, KitId title, bool enabled);
// True (once) when the bar asked to open the title's menu.
bool menu_bar_take_pending_open(KitContext& ctx, KitId bar, KitId title);

// --- Look and widths -----------------------------------------------------
// Writes the menu look into a style.
void menu_style_apply(runtime::KitStyle& style, const theme::ThemeTokens& tokens);
// max(row_width, 232); 232 when the menu has no state.
float menu_aligned_width_load(const KitContext& ctx, KitId menu);

// --- Picking ---------------------------------------------------------------
enum class MenuPick : std::uint8_t { first = 0, last = 1, step = 2 };
// Among the enabled entries: the first, the last, or the neighbour of
// current with wrap-around (the previous one with reverse); a current that
// is none or not a candidate gives the first (the last with reverse). None
// when no entry is enabled.
std::optional<KitId> menu_nav_pick_item(std::span<const ItemListEntry> items, KitId current, MenuPick mode,
                                        bool reverse);

// The pointer moved in this pass (its delta is not zero): hands a menu back
// to the pointer.
bool pointer_moved_this_pass(const KitContext& ctx);

// Gives the item keyboard focus and requests a repaint.
void menu_focus_item(KitContext& ctx, KitId item);

// --- The popup machinery's menu state ----------------------------------------
// Reads apply the two staleness rules first: a menu not shown in this pass or
// the previous one loses its open submenu, and so does a menu whose open
// submenu was not shown in this pass or the previous one (or has no state).
ToolkitMenuState toolkit_menu_state_load(KitContext& ctx, KitId menu);
KitId menu_open_item_get(KitContext& ctx, KitId menu);
void menu_close_open_submenu(KitContext& ctx, KitId menu);
void menu_set_open_submenu(KitContext& ctx, KitId menu, KitId submenu);
// Marks a menu and its chain of open submenus as shown in this pass and
// brings their popups to the front; stops at a menu already visited, so a
// cycle of open-submenu links ends.
void menu_chain_mark_shown(KitContext& ctx, KitId menu);

// Top-level popups: the machinery's open flag per popup.
bool menu_popup_is_open(const KitContext& ctx, KitId menu);
void menu_popup_open(KitContext& ctx, KitId menu);
void menu_popup_close(KitContext& ctx, KitId menu);
// Dear ImGui's window of a menu's popup, if it exists (inside a frame).
ImGuiWindow* menu_popup_window(KitId menu);

}  // namespace orvix_kit::menu

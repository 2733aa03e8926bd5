/*
 * Handles keyboard use of menus and menu bars: opening from a title, stepping to the next title,
 * keeping a submenu open, and closing with focus returned to the anchor. The functions share
 * navigation state kept in the context under the menu's or bar's id. A close by keyboard records a
 * flag there that menu_keep_submenu_open reads later, so that the submenu is not opened again.
 */
#include "orvix-kit/menu/keyboard.hpp"

#include "orvix-kit/menu/menu_frame.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::menu {

using runtime::Key;

void menu_close_and_refocus(Region& region, const MenuIds& ids) {
  KitContext& ctx = region.ctx();
  // A nested menu is closed through its parent's open-submenu entry, a top-level one as a popup.
  if (ids.parent != kNoId) {
    menu_close_open_submenu(ctx, ids.parent);
  } else {
    menu_popup_close(ctx, ids.menu);
  }
  ctx.memory().update<MenuNavigationState>(runtime::keys::menu_navigation(ids.menu), [](MenuNavigationState& s) {
    s.keyboard_active = false;
    s.closed_by_keyboard = true;
  });
  menu_focus_item(ctx, ids.anchor);
}

void menu_bar_switch_title(Region& region, const MenuIds& ids, bool reverse) {
  if (ids.bar == kNoId) return;
  KitContext& ctx = region.ctx();
  MenuBarNavigationState bar = menu_bar_nav_state_load(ctx, ids.bar);
  const std::optional<ItemList> complete = menu_bar_complete_list(ctx, ids.bar);
  const ItemList& items = complete ? *complete : bar.item_list;
  // Inside a submenu the anchor need not be a title of the bar, so the step starts from the root
  // menu's heading if one is known.
  KitId current = ids.anchor;
  if (ids.parent != kNoId) {
    if (const KitId heading = menu_root_heading_get(ctx, ids.parent); heading != kNoId) current = heading;
  }
  const std::optional<KitId> target = menu_nav_pick_item(items, current, MenuPick::step, reverse);
  // Leaves before anything is closed, so the current menu stays open when there is no title to
  // step to.
  if (!target) return;
  menu_popup_close(ctx, runtime::kit_id(current, kPopupSalt));
  bar.switch_target = *target;
  bar.open_request = *target;
  bar.open_request_focus = false;
  bar.hover_switched = false;
  menu_bar_nav_state_store(ctx, ids.bar, std::move(bar));
  menu_focus_item(ctx, *target);
}

// An empty result means no key was taken; false is a real answer, for ArrowRight or ArrowDown, so
// test for a value first. Focus is checked before any key is consumed.
std::optional<bool> menu_button_keyboard_keys(Region& region, const ControlResponse& button, bool nested) {
  KitContext& ctx = region.ctx();
  if (!button.enabled || !components::window_focused(ctx) || !button.has_focus) return std::nullopt;
  if (nested) {
    if (runtime::consume_plain_key(ctx, Key::ArrowRight)) return false;
    return std::nullopt;
  }
  if (runtime::consume_plain_key(ctx, Key::ArrowUp)) return true;
  if (runtime::consume_plain_key(ctx, Key::ArrowDown)) return false;
  return std::nullopt;
}

void menu_title_keyboard_open(Region& region, const ControlResponse& button, bool nested, KitId menu, bool requested) {
  if (!requested) return;
  KitContext& ctx = region.ctx();
  menu_focus_item(ctx, button.id);
  if (nested) {
    menu_chain_mark_shown(ctx, menu);
    menu_item_set_submenu_open(region, menu);
  } else {
    menu_popup_open(ctx, menu);
  }
}

void menu_keep_submenu_open(Region& region, KitId submenu, bool clicked, bool open) {
  KitContext& ctx = region.ctx();
  // A click on an open title must not be undone by the saved keyboard state.
  if (clicked && open) return;
  const std::optional<MenuNavigationState> s = menu_nav_state_load(ctx, submenu);
  if (s && s->keyboard_active && !s->closed_by_keyboard) menu_item_set_submenu_open(region, submenu);
}

void menu_title_focus_ring(Region& region, const ControlResponse& button, const theme::ThemeTokens& tokens, bool open) {
  KitContext& ctx = region.ctx();
  // Focus is given up before the test below reads it, so a pointer click leaves no ring.
  if (open && button.clicked_by_pointer) ctx.surrender_focus_if(button.id);
  if (!components::window_focused(ctx) || ctx.focused_id() != button.id || button.hovered) return;
  // Inset by 0.75 with a centred stroke of 1, the ring's outer edge stays 0.25 inside the title.
  const Rect r = button.rect.expanded(-0.75f);
  region.painter().stroke_rect(r, runtime::CornerRadiusF{5.0f, 5.0f, 5.0f, 5.0f},
                               runtime::Stroke{1.0f, tokens.accent_strong}, runtime::StrokeKind::centred);
}

void menu_item_set_submenu_open(Region& region, KitId item) {
  const KitId root = menu_root_of(region);
  if (root != kNoId) menu_set_open_submenu(region.ctx(), root, item);
}

}  // namespace orvix_kit::menu

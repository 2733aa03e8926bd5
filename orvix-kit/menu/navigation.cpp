/*
 * Keeps what menus and bars remember between passes in kit memory, keyed by menu or bar id. Rows
 * and titles append themselves to item lists in drawing order, and menu_nav_pick_item walks such a
 * list to find the next one. Separately, each menu's ToolkitMenuState names its open submenu and
 * the pass that last showed it, which links open menus into a chain. menu_chain_mark_shown has to
 * keep renewing those pass numbers, because toolkit_menu_state_load drops links that have gone
 * stale.
 */
#include "orvix-kit/menu/navigation.hpp"

#include <algorithm>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::menu {

namespace keys = runtime::keys;

namespace {

// The machinery's open flag of a top-level popup.
struct MenuPopupOpen {
  bool open = false;
};
// Salted, so the open flag has an entry of its own apart from the menu's navigation record.
KitId popup_open_key(KitId menu) { return runtime::kit_id(menu, "orvix-menu-popup-open"); }

}  // namespace

ImGuiWindow* menu_popup_window(KitId menu) {
  // Dear ImGui names a popup's window after its id.
  char name[24];
  // The format has to match Dear ImGui's own popup names exactly, or the lookup finds no window.
  // The name takes 16 characters and a terminator, which fits in 24.
  std::snprintf(name, sizeof name, "##Popup_%08x", runtime::imgui_id(menu));
  return ImGui::FindWindowByName(name);
}

std::optional<MenuNavigationState> menu_nav_state_load(const KitContext& ctx, KitId menu) {
  return ctx.memory().load<MenuNavigationState>(keys::menu_navigation(menu));
}

void menu_nav_state_store(KitContext& ctx, KitId menu, MenuNavigationState state) {
  ctx.memory().store(keys::menu_navigation(menu), std::move(state));
}

void menu_nav_set_pending(KitContext& ctx, KitId menu, bool last) {
  // Changes the record in place, so the item list and widths gathered so far survive.
  ctx.memory().update<MenuNavigationState>(keys::menu_navigation(menu), [&](MenuNavigationState& s) {
    s.keyboard_active = true;
    s.closed_by_keyboard = false;
    // Assigning false still fills the optional and asks for the first item; only an empty optional
    // means that no focus is pending.
    s.pending_focus = last;
  });
}

void menu_nav_store_width(KitContext& ctx, KitId menu, float width) {
  ctx.memory().update<MenuNavigationState>(keys::menu_navigation(menu),
                                           [&](MenuNavigationState& s) { s.row_width = width; });
}

void menu_nav_restore_pending(KitContext& ctx, KitId menu, std::optional<bool> pending) {
  ctx.memory().update<MenuNavigationState>(keys::menu_navigation(menu),
                                           [&](MenuNavigationState& s) { s.pending_focus = pending; });
}

void menu_nav_set_keyboard_active(KitContext& ctx, KitId menu) {
  ctx.memory().update<MenuNavigationState>(keys::menu_navigation(menu),
                                           [](MenuNavigationState& s) { s.keyboard_active = true; });
}

KitId menu_root_heading_get(const KitContext& ctx, KitId menu) {
  return ctx.memory().load_or<runtime::ItemId>(keys::menu_root_heading(menu), runtime::ItemId{}).value;
}

void menu_root_heading_set(KitContext& ctx, KitId menu, KitId heading) {
  ctx.memory().store(keys::menu_root_heading(menu), runtime::ItemId{heading});
}

MenuBarNavigationState menu_bar_nav_state_load(const KitContext& ctx, KitId bar) {
  return ctx.memory().load_or<MenuBarNavigationState>(keys::menu_bar_navigation(bar), {});
}

void menu_bar_nav_state_store(KitContext& ctx, KitId bar, MenuBarNavigationState state) {
  ctx.memory().store(keys::menu_bar_navigation(bar), std::move(state));
}

void menu_bar_items_store(KitContext& ctx, KitId bar, const ItemList& items) {
  // Has a key of its own, so the full list remains readable while the next pass is still filling
  // the bar's item_list.
  ctx.memory().store(keys::menu_bar_complete(bar), items);
}

std::optional<ItemList> menu_bar_complete_list(const KitContext& ctx, KitId bar) {
  return ctx.memory().load<ItemList>(keys::menu_bar_complete(bar));
}

void menu_bar_register_title(KitContext& ctx, KitId bar, KitId title, bool enabled) {
  menu_bar_nav_state_update(ctx, bar, [&](MenuBarNavigationState& s) {
    s.item_list.push_back(ItemListEntry{title, static_cast<std::uint8_t>(enabled ? 1 : 0)});
  });
}

bool menu_bar_take_pending_open(KitContext& ctx, KitId bar, KitId title) {
  bool taken = false;
  menu_bar_nav_state_update(ctx, bar, [&](MenuBarNavigationState& s) {
    if (s.open_request != title) return;
    // Cleared in the same update that matches it, so a second call for this title finds no
    // request. open_request_focus is left for the caller to use.
    s.open_request = runtime::kNoId;
    taken = true;
  });
  return taken;
}

// Colours are copied out of the tokens, so a change of theme reaches the style only when this runs
// again.
void menu_style_apply(runtime::KitStyle& style, const theme::ThemeTokens& t) {
  runtime::Spacing& sp = style.spacing;
  sp.interact_height = kMenuRowHeight;
  sp.button_padding = {8.0f, 4.0f};
  sp.item_spacing.y = kMenuItemSpacing;
  sp.menu_margin = {kMenuMargin, kMenuMargin, kMenuMargin, kMenuMargin};
  runtime::Visuals& v = style.visuals;
  v.menu_corner_radius = runtime::CornerRadius::same(10);
  v.window_fill = t.raised;
  v.window_stroke = runtime::Stroke{1.0f, t.border};
  v.popup_shadow = t.dark ? runtime::Shadow{0, 14, 34, 0, primitives::premultiply(0, 0, 0, 145)}
                          : runtime::Shadow{0, 10, 28, 0, primitives::premultiply(0, 0, 0, 38)};
  // Only these four widget states lose their outline; the others keep what the style had.
  for (runtime::WidgetVisuals* w : {&v.widgets.inactive, &v.widgets.hovered, &v.widgets.active, &v.widgets.open}) {
    w->bg_stroke = runtime::Stroke{};
  }
  v.widgets.inactive.weak_bg_fill = primitives::Colour{};
  v.widgets.hovered.weak_bg_fill = t.accent_tint;
  v.widgets.open.weak_bg_fill = t.accent_tint;
  v.widgets.hovered.corner_radius = runtime::CornerRadius::same(6);
}

float menu_aligned_width_load(const KitContext& ctx, KitId menu) {
  const std::optional<MenuNavigationState> s = menu_nav_state_load(ctx, menu);
  // row_width is 0 until a width has been stored, so the minimum applies to a new record too: 0
  // gives 232, and 260 stays 260.
  return s ? std::max(s->row_width, kMenuMinRowWidth) : kMenuMinRowWidth;
}

std::optional<KitId> menu_nav_pick_item(std::span<const ItemListEntry> items, KitId current, MenuPick mode,
                                        bool reverse) {
  const auto enabled = [](const ItemListEntry& e) { return e.enabled != 0; };
  const auto first = std::find_if(items.begin(), items.end(), enabled);
  // Past this point at least one entry is enabled, so first and last can both be dereferenced.
  if (first == items.end()) return std::nullopt;
  const auto last = std::find_if(items.rbegin(), items.rend(), enabled);
  if (mode == MenuPick::first) return first->id;
  if (mode == MenuPick::last) return last->id;
  // A current item that has since been disabled counts as not found, and picking starts again from
  // an end of the list.
  const auto at = std::find_if(items.begin(), items.end(),
                               [&](const ItemListEntry& e) { return e.id == current && e.enabled != 0; });
  if (current == kNoId || at == items.end()) return reverse ? last->id : first->id;
  const std::size_t n = items.size();
  std::size_t i = static_cast<std::size_t>(at - items.begin());
  // Runs up to n steps so that the last one lands on current itself: with a single enabled entry,
  // a step returns that same entry.
  for (std::size_t step = 1; step <= n; ++step) {
    // Adding n before subtracting keeps the unsigned index from going below zero. With four
    // entries, stepping back from 0 gives (0 + 3) % 4 = 3.
    i = reverse ? (i + n - 1) % n : (i + 1) % n;
    if (items[i].enabled != 0) return items[i].id;
  }
  return current;
}

bool pointer_moved_this_pass(const KitContext& ctx) { return runtime::input_pointer_moved(ctx); }

void menu_focus_item(KitContext& ctx, KitId item) {
  runtime::request_focus_id(ctx, item);
  ctx.request_repaint();
}

namespace {

// A menu shown in pass 41 still counts in pass 42 but not in 43. That pass of grace lets a menu be
// read before it has been marked in the current pass. Adding to shown_pass, not subtracting from
// the current pass, avoids unsigned wrap at pass 0.
bool shown_recently(const KitContext& ctx, std::uint64_t shown_pass) { return shown_pass + 1 >= ctx.pass_number(); }

}  // namespace

ToolkitMenuState toolkit_menu_state_load(KitContext& ctx, KitId menu) {
  const KitId key = keys::menu_state(menu);
  const std::optional<ToolkitMenuState> stored = ctx.memory().load<ToolkitMenuState>(key);
  // The default is returned without being stored, so reading alone never creates a record.
  if (!stored) return ToolkitMenuState{kNoId, ctx.pass_number()};
  ToolkitMenuState s = *stored;
  if (s.open_submenu != kNoId) {
    bool stale = !shown_recently(ctx, s.shown_pass);
    if (!stale) {
      const std::optional<ToolkitMenuState> sub = ctx.memory().load<ToolkitMenuState>(keys::menu_state(s.open_submenu));
      // A submenu without a record counts as stale, the same as one that stopped being shown.
      stale = !sub || !shown_recently(ctx, sub->shown_pass);
    }
    if (stale) {
      s.open_submenu = kNoId;
      // Written back so that later reads agree. shown_pass keeps its old value, as reading a menu
      // does not count as showing it.
      ctx.memory().store(key, s);
    }
  }
  return s;
}

KitId menu_open_item_get(KitContext& ctx, KitId menu) { return toolkit_menu_state_load(ctx, menu).open_submenu; }

void menu_close_open_submenu(KitContext& ctx, KitId menu) {
  ToolkitMenuState s = toolkit_menu_state_load(ctx, menu);
  s.open_submenu = kNoId;
  ctx.memory().store(keys::menu_state(menu), s);
}

// The link lasts only if the submenu has a recent record of its own by the next load.
// menu_chain_mark_shown creates that record when it follows the link.
void menu_set_open_submenu(KitContext& ctx, KitId menu, KitId submenu) {
  ToolkitMenuState s = toolkit_menu_state_load(ctx, menu);
  s.open_submenu = submenu;
  ctx.memory().store(keys::menu_state(menu), s);
}

void menu_chain_mark_shown(KitContext& ctx, KitId menu) {
  // Chains are a handful of menus deep; a small fixed list keeps the walk
  // free of allocation.
  constexpr std::size_t kMaxDepth = 32;
  KitId visited[kMaxDepth];
  std::size_t count = 0;
  const std::uint64_t pass = ctx.pass_number();
  while (menu != kNoId && count < kMaxDepth) {
    // With A linking to B and B back to A, each is marked once and the walk ends here.
    if (std::find(visited, visited + count, menu) != visited + count) break;
    visited[count++] = menu;
    const KitId key = keys::menu_state(menu);
    // Reads the record directly, because toolkit_menu_state_load would drop a link to a submenu
    // that has not been marked yet, and the walk would never reach it.
    ToolkitMenuState s = ctx.memory().load_or<ToolkitMenuState>(key, ToolkitMenuState{kNoId, pass});
    s.shown_pass = pass;
    ctx.memory().store(key, s);
    // Windows can be touched only inside a frame of this kit's own Dear ImGui context. Otherwise
    // the passes are still recorded and only the reordering is skipped.
    if (ImGui::GetCurrentContext() == ctx.imgui() && ctx.in_frame()) {
      // The walk goes from parent to submenu, so the deepest popup is raised last and ends up in
      // front.
      if (ImGuiWindow* w = menu_popup_window(menu)) ImGui::BringWindowToDisplayFront(w);
    }
    menu = s.open_submenu;
  }
}

bool menu_popup_is_open(const KitContext& ctx, KitId menu) {
  return ctx.memory().load_or<MenuPopupOpen>(popup_open_key(menu), {}).open;
}

void menu_popup_open(KitContext& ctx, KitId menu) { ctx.memory().store(popup_open_key(menu), MenuPopupOpen{true}); }

// Removing the record is enough to close the popup, since menu_popup_is_open reads a missing one
// as closed.
void menu_popup_close(KitContext& ctx, KitId menu) { ctx.memory().remove<MenuPopupOpen>(popup_open_key(menu)); }

}  // namespace orvix_kit::menu

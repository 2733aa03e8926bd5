#pragma once
// Menu buttons, menu content and the menu bar, generic over the caller's
// titles and rows:
//
//   menu_bar_keyboard_navigation(region, [&](Region& bar) {
//     menu_button_show(bar, "Voice", [&](Region& menu, const MenuIds& ids) {
//       menu_navigation_scope(menu, ids, [&](Region& rows) {
//         if (menu_entry_add(save_item, rows).clicked) { menu_close_chain(rows); ... }
//         menu_separator_show(rows);
//         menu_button_show(rows, "More", ...);  // a nested submenu
//       });
//     });
//   });
//
// A title opens its popup on a pointer click (no row focused), on Enter or
// Space (first row focused), on Down or Up (first or last row), nested on
// Right, or when the bar moves to it. Inside an open menu Home, End, Up and
// Down walk the enabled rows with wrap-around, Left and Right move along the
// bar (Left closes a nested menu), Escape closes and gives focus back to the
// title. Pointer motion hands the menu back to the pointer. Popups are the
// kit's own, drawn as Dear ImGui popup windows; ImGui's keyboard navigation
// stays off.
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/menu/keyboard.hpp"
#include "orvix-kit/menu/menu_frame.hpp"
#include "orvix-kit/menu/menu_item.hpp"
#include "orvix-kit/menu/navigation.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::menu {

// What menu_button_show gives back: the title's response and, when the popup
// was shown this pass, what the content returned (std::monostate for void).
template <class R>
struct MenuButtonResponse {
  ControlResponse response;
  std::optional<R> inner;
};

namespace detail {

// One pass of a menu button, split so the content can run in between:
// the constructor draws the title, applies its keys and opens the popup with
// the menu look in force; finish() ends the popup and applies the rules that
// follow it.
class MenuButtonRun {
 public:
  MenuButtonRun(Region& region, std::string_view title);
  ~MenuButtonRun();
  MenuButtonRun(const MenuButtonRun&) = delete;
  MenuButtonRun& operator=(const MenuButtonRun&) = delete;

  bool content_shown() const { return content_.has_value(); }
  Region& content_region() { return *content_; }
  const MenuIds& ids() const { return ids_; }
  void finish();
  const ControlResponse& response() const { return response_; }

 private:
  void show_popup();

  Region& region_;
  MenuIds ids_;
  ControlResponse response_;
  MenuFrame frame_;
  std::optional<Region> popup_;
  std::optional<theme::ImGuiStyleScope> imgui_style_;
  std::optional<Region> content_;
  bool nested_ = false;
  bool open_at_start_ = false;
  bool keyboard_activation_ = false;
  bool requested_ = false;
  bool began_popup_ = false;
  bool finished_ = false;
  theme::ThemeTokens tokens_;
  Rect popup_rect_;
  runtime::KitPainter title_painter_{static_cast<ImDrawList*>(nullptr)};
};

// The content scope's steps before and after the rows.
class MenuScopeRun {
 public:
  MenuScopeRun(Region& region, const MenuIds& ids);
  MenuScopeRun(const MenuScopeRun&) = delete;
  MenuScopeRun& operator=(const MenuScopeRun&) = delete;
  Region& rows() { return rows_; }
  void finish();

 private:
  Region& region_;
  MenuIds ids_;
  MenuFrame local_frame_;
  MenuFrame* frame_ = nullptr;
  Region rows_;
  float start_width_ = kMenuMinRowWidth;
  std::optional<bool> previous_pending_;
};

class MenuBarRun {
 public:
  explicit MenuBarRun(Region& region);
  MenuBarRun(const MenuBarRun&) = delete;
  MenuBarRun& operator=(const MenuBarRun&) = delete;
  Region& titles() { return titles_; }
  void finish();

 private:
  Region& region_;
  MenuFrame frame_;
  Region titles_;
};

template <class F, class... A>
auto invoke_to_value(F&& f, A&&... a) {
  using R = std::invoke_result_t<F, A...>;
  if constexpr (std::is_void_v<R>) {
    std::forward<F>(f)(std::forward<A>(a)...);
    return std::monostate{};
  } else {
    return std::forward<F>(f)(std::forward<A>(a)...);
  }
}

}  // namespace detail

// A menu title and, while open, its popup. content(Region&, const
// MenuIds&) runs inside the popup with the title's theme as a scoped
// theme and the menu look in force; it normally calls menu_navigation_scope.
// Titles are laid out by the frame they are drawn in: left to right in a bar,
// as a row (with "⏵") in a menu, at the region's top left elsewhere.
template <class F>
auto menu_button_show(Region& region, std::string_view title, F&& content) {
  using R = decltype(detail::invoke_to_value(content, std::declval<Region&>(), std::declval<const MenuIds&>()));
  MenuButtonResponse<R> out;
  detail::MenuButtonRun run(region, title);
  if (run.content_shown()) out.inner = detail::invoke_to_value(content, run.content_region(), run.ids());
  run.finish();
  out.response = run.response();
  return out;
}

// The body of every menu's content: runs entries(Region&) (rows, separators,
// nested menu buttons), then aligns the rows to the widest one and handles
// the menu's keys. Returns what entries returned.
template <class F>
decltype(auto) menu_navigation_scope(Region& region, const MenuIds& ids, F&& entries) {
  detail::MenuScopeRun run(region, ids);
  if constexpr (std::is_void_v<std::invoke_result_t<F, Region&>>) {
    std::forward<F>(entries)(run.rows());
    run.finish();
  } else {
    auto result = std::forward<F>(entries)(run.rows());
    run.finish();
    return result;
  }
}

// A menu bar: titles(Region&) draws the top-level menu buttons; the bar then
// handles Left and Right between focused titles and switches the open menu
// when the pointer moves onto another title.
template <class F>
decltype(auto) menu_bar_keyboard_navigation(Region& region, F&& titles) {
  detail::MenuBarRun run(region);
  if constexpr (std::is_void_v<std::invoke_result_t<F, Region&>>) {
    std::forward<F>(titles)(run.titles());
    run.finish();
  } else {
    auto result = std::forward<F>(titles)(run.titles());
    run.finish();
    return result;
  }
}

// The bar's id for a bar drawn in this region.
KitId menu_bar_id(const Region& region);

// Closes the menu the region is drawn in, with every menu of its chain (what
// a row does once it was chosen). A row of the chain that held keyboard focus
// gives it up, so no vanished row keeps the keys from the next menu.
void menu_close_chain(Region& region);

// A clone of the navigation state of the menu the region is drawn in.
std::optional<MenuNavigationState> menu_navigation_state_get(const KitContext& ctx, const Region& region);

// The bar's open title and how it opened: 1 = the bar switched to it by
// hover, 2 = otherwise (and for no open title).
struct MenuBarOpenTitle {
  KitId title = kNoId;
  std::uint8_t mode = 2;
};
MenuBarOpenTitle menu_bar_open_title_get(KitContext& ctx, KitId bar);

}  // namespace orvix_kit::menu

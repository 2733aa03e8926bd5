#pragma once
// A small menu bar for tests and the gallery: titles "One", "Two" and
// "Three" (disabled); One holds "Alpha" (Ctrl+Down), "Beta" (disabled),
// "Gamma" (checked) and "More" (a submenu with "Inner 1" and "Inner 2"); Two
// holds "Delta" (danger) and "Epsilon" (highlight). The scene remembers the
// label of every title and row it drew, so a test can name the focused
// widget and the chain of open menus.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/menu/menu_button.hpp"
#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::testing {

inline icons::IconId menu_scene_icon(std::string_view name) {
  for (int id = 0; id < icons::kGlyphCount; ++id) {
    if (icons::icon_name(static_cast<icons::IconId>(id)) == name) return static_cast<icons::IconId>(id);
  }
  return icons::kNoIcon;
}

class MenuScene {
 public:
  struct Title {
    runtime::KitId id = runtime::kNoId;
    runtime::KitId menu = runtime::kNoId;
    components::ControlResponse response;
  };

  runtime::Vec2 bar_origin{16.0f, 12.0f};
  bool three_enabled = false;
  bool one_enabled = true;
  // Optional extra rows in One (width tests) and a focusable field beside
  // the bar (keys owned by something else).
  std::optional<std::string> extra_row;
  bool with_field = false;
  // Paints the window background first (the gallery's pictures).
  bool paint_background = false;
  // Runs after the bar each pass (a later widget of the window).
  std::function<void(runtime::Region&)> after;
  runtime::Rect field_rect{{400.0f, 12.0f}, {520.0f, 40.0f}};

  // Per pass: what was drawn.
  std::map<runtime::KitId, std::string> labels;
  std::map<std::string, runtime::KitId> ids;
  std::map<std::string, components::ControlResponse> responses;
  Title one, two, three, more;
  std::vector<std::string> chosen;
  runtime::KitId bar = runtime::kNoId;
  runtime::KitId field = runtime::kNoId;

  void build(runtime::Region& root) {
    using namespace orvix_kit::menu;
    labels.clear();
    ids.clear();
    responses.clear();
    if (paint_background) {
      const theme::ThemeTokens t = theme::current_theme_tokens(root);
      const runtime::KitPainter p = root.painter();
      if (p.draw_list() != nullptr) p.draw_list()->PushClipRectFullScreen();  // past the window's padding
      p.fill_rect(root.rect(), {}, t.background);
      p.fill_rect({root.rect().min, {root.rect().max.x, bar_origin.y * 2.0f + 28.0f}}, {}, t.surface);
      if (p.draw_list() != nullptr) p.draw_list()->PopClipRect();
    }
    runtime::Region area = root.child("menu-scene", {bar_origin, {bar_origin.x + 360.0f, bar_origin.y + 28.0f}});
    bar = menu_bar_id(area);
    menu_bar_keyboard_navigation(area, [&](runtime::Region& titles) {
      title(titles, "One", one, one_enabled, [&](runtime::Region& rows) {
        MenuEntry alpha = menu_entry_new("Alpha");
        alpha.shortcut = components::KeyboardShortcut{runtime::Modifiers::command_key(), runtime::Key::ArrowDown};
        alpha.icon = menu_scene_icon("Copy");
        row(rows, alpha);
        MenuEntry beta = menu_entry_new("Beta");
        beta.enabled = false;
        beta.icon = menu_scene_icon("Save");
        row(rows, beta);
        MenuEntry gamma = menu_entry_new("Gamma");
        gamma.checked = true;
        gamma.icon = menu_scene_icon("Star");
        row(rows, gamma);
        if (extra_row) row(rows, menu_entry_new(*extra_row));
        menu_separator_show(rows);
        const auto r = menu_button_show(rows, "More", [&](runtime::Region& sub, const MenuIds& sub_ids) {
          menu_navigation_scope(sub, sub_ids, [&](runtime::Region& sub_rows) {
            row(sub_rows, menu_entry_new("Inner 1"));
            row(sub_rows, menu_entry_new("Inner 2"));
          });
        });
        more = note_title("More", r.response);
      });
      title(titles, "Two", two, true, [&](runtime::Region& rows) {
        MenuEntry delta = menu_entry_new("Delta");
        delta.danger = true;
        delta.icon = menu_scene_icon("Trash");
        row(rows, delta);
        MenuEntry epsilon = menu_entry_new("Epsilon");
        epsilon.highlight = true;
        epsilon.icon = menu_scene_icon("Bell");
        row(rows, epsilon);
      });
      title(titles, "Three", three, three_enabled, [&](runtime::Region& rows) { row(rows, menu_entry_new("Zeta")); });
    });
    if (with_field) {
      field = runtime::kit_id("menu-scene-field");
      components::control_interact(root, field, field_rect, components::kSenseClick | components::kSenseFocusable);
      labels[field] = "Field";
    }
    if (after) after(root);
  }

  // The open menus, bar first ("One>More"), or "none".
  std::string open_chain(runtime::KitContext& ctx) const {
    std::string out;
    for (const Title* t : {&one, &two, &three}) {
      if (t->id == runtime::kNoId || !menu::menu_popup_is_open(ctx, t->menu)) continue;
      out = label_of(t->id);
      runtime::KitId m = t->menu;
      for (int depth = 0; depth < 8; ++depth) {
        const runtime::KitId sub = menu::menu_open_item_get(ctx, m);
        if (sub == runtime::kNoId) break;
        out += ">" + (sub == more.menu ? std::string("More") : std::string("?"));
        m = sub;
      }
      break;
    }
    return out.empty() ? "none" : out;
  }

  std::string label_of(runtime::KitId id) const {
    const auto it = labels.find(id);
    return it == labels.end() ? "none" : it->second;
  }

 private:
  template <class F>
  void title(runtime::Region& titles, std::string_view name, Title& out, bool enabled, F&& rows) {
    using namespace orvix_kit::menu;
    runtime::Region disabled = components::region_disabled_child(titles, "disabled");
    runtime::Region& where = enabled ? titles : disabled;
    const auto r = menu_button_show(
        where, name, [&](runtime::Region& popup, const MenuIds& mids) { menu_navigation_scope(popup, mids, rows); });
    out = note_title(name, r.response);
  }

  Title note_title(std::string_view name, const components::ControlResponse& r) {
    Title t;
    t.id = r.id;
    t.menu = runtime::kit_id(r.id, name == "More" ? menu::kSubmenuSalt : menu::kPopupSalt);
    t.response = r;
    labels[r.id] = std::string(name);
    ids[std::string(name)] = r.id;
    responses[std::string(name)] = r;
    return t;
  }

  void row(runtime::Region& rows, const menu::MenuEntry& item) {
    const components::ControlResponse r = menu::menu_entry_add(item, rows);
    labels[r.id] = item.label;
    ids[item.label] = r.id;
    responses[item.label] = r;
    if (r.clicked) {
      chosen.push_back(item.label);
      menu::menu_close_chain(rows);
    }
  }
};

}  // namespace orvix_kit::testing

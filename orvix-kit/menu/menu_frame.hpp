#pragma once
// The layout frame of a menu bar or of a menu's content: a region tag that
// the titles and rows drawn inside find, holding the identity, the layout
// cursor and what the rows registered this pass. Titles in a bar go left to
// right; rows in a menu go top to bottom, all laid out to the menu's row
// width. The frame lives on the stack of the bar or popup that draws it.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "orvix-kit/menu/navigation.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace orvix_kit::menu {

using runtime::Rect;
using runtime::Region;
using runtime::Vec2;

enum class MenuFrameKind : std::uint8_t { bar, menu };

// A top-level title drawn in a bar this pass (for hover switching).
struct BarTitle {
  KitId id = kNoId;
  KitId menu = kNoId;
  Rect rect;
  bool enabled = true;
  bool hovered = false;
  bool open = false;
};

struct MenuFrame {
  MenuFrameKind kind = MenuFrameKind::menu;
  MenuIds ids;  // a menu's identity; for a bar only ids.bar is set
  const MenuFrame* parent = nullptr;
  Vec2 origin;  // top left of the first title or row
  Vec2 cursor;  // where the next title or row goes
  float row_width = kMenuMinRowWidth;
  float used_width = 0.0f;  // widest thing laid out so far
  float height = 0.0f;      // of a bar: its titles' height
  std::uint32_t next_auto_id = 0;
  bool sizing = false;  // the popup's invisible first layout
  bool visible = true;
  std::uint8_t open_mode = 2;  // 1: opened by a hover switch in the bar
  // Nested titles drawn in this menu this pass, and the row under the
  // pointer (submenu hover rules).
  std::vector<std::pair<KitId, KitId>> nested_titles;  // (title, submenu)
  KitId hovered_row = kNoId;
  std::vector<BarTitle> bar_titles;

  // The next automatic id of a title or row in this frame.
  KitId next_id();
  // The next row of a menu, laid out to the row width (at least width).
  Rect take_row(float width, float height);
  // Space between rows (separators).
  Rect take_gap(float height);
};

// The nearest frame of the region, or null.
MenuFrame* menu_frame_of(const Region& region);
// Tags a region with the frame (the frame must outlive the region).
void menu_frame_attach(Region& region, MenuFrame& frame);

// Registers an item (id, enabled) with the menu of the frame; nothing outside
// a menu.
void menu_register_entry(KitContext& ctx, const MenuFrame* frame, KitId id, bool enabled);
// Offers a row's natural width to the menu of the frame (the widest offered
// this frame is kept); nothing outside a menu.
void menu_report_row_width(KitContext& ctx, const MenuFrame* frame, float natural_width);

// A row of a menu: its automatic id and rectangle (max(natural width, the
// menu's row width) × 28), registered with the menu. Outside a menu the row
// goes to the region's top left under region id + fallback_salt.
struct MenuRow {
  KitId id = kNoId;
  Rect rect;
  MenuFrame* frame = nullptr;
};
MenuRow menu_row_take(Region& region, std::string_view fallback_salt, float natural_width, bool enabled);

// The root menu of a region: the nearest enclosing menu frame's menu, or 0.
KitId menu_root_of(const Region& region);

}  // namespace orvix_kit::menu

/*
 * Rows and titles share a MenuFrame that a region carries as a tag. menu_row_take finds the frame,
 * draws the next id and rectangle from it, and then adds the entry and its width to the menu's
 * navigation record in kit memory. The cursor and the id counter advance with each call, so the
 * order of calls decides both place and identity. In a bar or outside a frame, a row is placed by
 * the region and nothing is recorded.
 */
#include "orvix-kit/menu/menu_frame.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::menu {

namespace {

constexpr KitId kFrameTag = runtime::kit_id("orvix-menu-frame");

// The tag's payload: a pointer to the frame on the stack of its owner.
struct FrameRef {
  MenuFrame* frame = nullptr;
};

}  // namespace

KitId MenuFrame::next_id() {
  const KitId scope = kind == MenuFrameKind::bar ? ids.bar : ids.menu;
  // An id depends on how many this frame gave out before it, so a row inserted above shifts the
  // ids of those below.
  return runtime::kit_id(scope, static_cast<std::uint64_t>(next_auto_id++));
}

Rect MenuFrame::take_row(float width, float h) {
  // Spacing goes before a row, not after it, so there is none above the first or below the last.
  // With the origin at y 0, two rows of 28 cover 0 to 28 and 30 to 58.
  if (cursor.y > origin.y) cursor.y += kMenuItemSpacing;
  // A row wider than row_width keeps its own width in this pass: 250 against 232 gives 250.
  const float w = std::max(width, row_width);
  const Rect r = runtime::rect_from_size(cursor, {w, h});
  cursor.y += h;
  used_width = std::max(used_width, w);
  return r;
}

// Leaves used_width alone, so a gap does not count as content when the widest row is sought.
Rect MenuFrame::take_gap(float h) {
  if (cursor.y > origin.y) cursor.y += kMenuItemSpacing;
  const Rect r = runtime::rect_from_size(cursor, {row_width, h});
  cursor.y += h;
  return r;
}

MenuFrame* menu_frame_of(const Region& region) {
  const FrameRef* ref = region.find_tag<FrameRef>(kFrameTag);
  return ref == nullptr ? nullptr : ref->frame;
}

void menu_frame_attach(Region& region, MenuFrame& frame) {
  // The shared pointer owns only the small FrameRef; the frame itself stays with its owner.
  region.add_tag<FrameRef>(kFrameTag, std::make_shared<const FrameRef>(FrameRef{&frame}));
}

KitId menu_root_of(const Region& region) {
  for (const MenuFrame* f = menu_frame_of(region); f != nullptr; f = f->parent) {
    if (f->kind == MenuFrameKind::menu) return f->ids.menu;
  }
  return kNoId;
}

void menu_register_entry(KitContext& ctx, const MenuFrame* frame, KitId id, bool enabled) {
  if (frame == nullptr || frame->kind != MenuFrameKind::menu) return;
  ctx.memory().update<MenuNavigationState>(
      runtime::keys::menu_navigation(frame->ids.menu), [&](MenuNavigationState& s) {
        s.item_list.push_back(ItemListEntry{id, static_cast<std::uint8_t>(enabled ? 1 : 0)});
      });
}

void menu_report_row_width(KitContext& ctx, const MenuFrame* frame, float natural_width) {
  // An infinite width would win every later std::max and stick in the record.
  if (frame == nullptr || frame->kind != MenuFrameKind::menu || !std::isfinite(natural_width)) return;
  ctx.memory().update<MenuNavigationState>(
      runtime::keys::menu_navigation(frame->ids.menu),
      [&](MenuNavigationState& s) { s.widest_row = std::max(s.widest_row, natural_width); });
}

MenuRow menu_row_take(Region& region, std::string_view fallback_salt, float natural_width, bool enabled) {
  MenuFrame* frame = menu_frame_of(region);
  MenuRow row;
  if (frame != nullptr && frame->kind == MenuFrameKind::menu) {
    row.id = frame->next_id();
    row.rect = frame->take_row(natural_width, kMenuRowHeight);
  } else {
    row.id = runtime::kit_id(region.id(), fallback_salt);
    row.rect = components::allocate_in(region, {natural_width, kMenuRowHeight});
  }
  menu_register_entry(region.ctx(), frame, row.id, enabled);
  // Passes the natural width, because the rectangle already includes row_width and would hide that
  // the rows have become narrower.
  menu_report_row_width(region.ctx(), frame, natural_width);
  row.frame = frame;
  return row;
}

}  // namespace orvix_kit::menu

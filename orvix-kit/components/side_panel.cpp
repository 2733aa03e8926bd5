/*
 * Splits a region into a panel along one side and the rest, fills the panel and runs the caller's
 * content inside its margins. A resizable panel first handles dragging of its inner edge, so the
 * rectangles computed afterwards already use the new size. The size and the drag state persist in
 * context memory under keys derived from the panel's id, which therefore has to be stable and
 * distinct.
 */
#include "orvix-kit/components/side_panel.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/runtime/input_focus.hpp"

namespace orvix_kit::components {
namespace {

using runtime::Rect;
using runtime::Vec2;

// Pointer position and panel size at the press, both along the resize axis, kept between frames
// while the drag lasts.
struct PanelDrag {
  float start_pointer = 0.0f;
  float start_size = 0.0f;
  bool active = false;
};

runtime::KitId size_key(runtime::KitId id) { return runtime::kit_id(id, "panel-size"); }
runtime::KitId drag_key(runtime::KitId id) { return runtime::kit_id(id, "panel-drag"); }

bool horizontal(PanelSide s) { return s == PanelSide::left || s == PanelSide::right; }

}  // namespace

// Swapped limits are put in order before clamping, which std::clamp requires. A stored value that
// is not finite gives way to the default, and a fixed panel ignores any remembered size.
float side_panel_size(const runtime::KitContext& ctx, const SidePanel& panel) {
  const float lo = std::min(panel.min_size, panel.max_size);
  const float stored =
      panel.resizable ? ctx.memory().load_or<float>(size_key(panel.id), panel.default_size) : panel.default_size;
  return std::clamp(std::isfinite(stored) ? stored : panel.default_size, lo, std::max(panel.min_size, panel.max_size));
}

SidePanelResponse side_panel_show_resizable(const SidePanel& panel, runtime::Region& region,
                                            const PanelContent& content) {
  runtime::KitContext& ctx = region.ctx();
  SidePanelResponse out;
  float size = side_panel_size(ctx, panel);
  const Rect r = region.rect();

  if (panel.resizable) {
    // Drag the inner edge: a 6-point band along it.
    PanelDrag drag = ctx.memory().load_or<PanelDrag>(drag_key(panel.id), PanelDrag{});
    const std::optional<Vec2> pointer = ctx.input().pointer;
    const auto along = [&](Vec2 p) { return horizontal(panel.side) ? p.x : p.y; };
    // Right and bottom panels grow as the coordinate falls: a right panel of 200 dragged from x
    // 600 to 570 becomes 200 + 30 = 230.
    const float sign = panel.side == PanelSide::left || panel.side == PanelSide::top ? 1.0f : -1.0f;
    const float edge = panel.side == PanelSide::left    ? r.min.x + size
                       : panel.side == PanelSide::right ? r.max.x - size
                       : panel.side == PanelSide::top   ? r.min.y + size
                                                        : r.max.y - size;
    const bool pressed =
        std::any_of(ctx.input().events.begin(), ctx.input().events.end(), [](const runtime::InputEvent& e) {
          const auto* b = std::get_if<runtime::PointerButtonEvent>(&e);
          return b != nullptr && b->pressed && b->button == runtime::PointerButton::primary;
        });
    const bool down = runtime::input_pointer_button_down(ctx, runtime::PointerButton::primary);
    if (pressed && pointer && std::fabs(along(*pointer) - edge) <= 3.0f) drag = {along(*pointer), size, true};
    if (drag.active && pointer) {
      // Measured from the start of the drag rather than from the last frame, so after overshooting
      // a limit the edge stays put until the pointer comes back to it.
      const float next = std::clamp(drag.start_size + sign * (along(*pointer) - drag.start_pointer),
                                    std::min(panel.min_size, panel.max_size), std::max(panel.min_size, panel.max_size));
      if (std::fabs(next - size) > 0.0f) {
        size = next;
        ctx.memory().store(size_key(panel.id), size);
        ctx.request_repaint();
        out.resized = true;
      }
    }
    // A press and release arriving in the same frame leaves the drag active for that frame; the
    // next frame without either ends it.
    if (!down && !pressed) drag.active = false;
    ctx.memory().store(drag_key(panel.id), drag);
    // An active drag keeps the resize cursor even when a limit stops the edge and the pointer
    // leaves the band.
    if (drag.active || (pointer && std::fabs(along(*pointer) - edge) <= 3.0f)) {
      ctx.set_cursor_icon(horizontal(panel.side) ? runtime::CursorIcon::resize_horizontal
                                                 : runtime::CursorIcon::resize_vertical);
    }
  }

  switch (panel.side) {
    case PanelSide::left:
      out.rect = {r.min, {r.min.x + size, r.max.y}};
      out.rest = {{out.rect.max.x, r.min.y}, r.max};
      break;
    case PanelSide::right:
      out.rect = {{r.max.x - size, r.min.y}, r.max};
      out.rest = {r.min, {out.rect.min.x, r.max.y}};
      break;
    case PanelSide::top:
      out.rect = {r.min, {r.max.x, r.min.y + size}};
      out.rest = {{r.min.x, out.rect.max.y}, r.max};
      break;
    case PanelSide::bottom:
      out.rect = {{r.min.x, r.max.y - size}, r.max};
      out.rest = {r.min, {r.max.x, out.rect.min.y}};
      break;
  }
  out.content = {{out.rect.min.x + panel.margin.left, out.rect.min.y + panel.margin.top},
                 {out.rect.max.x - panel.margin.right, out.rect.max.y - panel.margin.bottom}};
  // Filled before the content runs, so the content draws on top.
  region.painter().fill_rect(out.rect, runtime::CornerRadiusF::from(panel.radius), panel.fill);
  if (content) {
    runtime::Region inner = region.child("panel-content", out.content);
    content(inner);
  }
  return out;
}

}  // namespace orvix_kit::components

/*
 * Splits a region in two around a draggable handle, one frame at a time. split_pane_begin derives
 * the allowed size range, lets the handle take input at the place given by the size before the
 * drag, and then lays out the final rectangles from the size that split_pane_drag returns. Between
 * frames the start of a drag lives in the context's memory, while the chosen size lives in the
 * caller's float. The handle is painted separately, after the panes, from the response that
 * split_pane_begin collected.
 */
#include "orvix-kit/components/split_pane.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/runtime/input_focus.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadiusF;
using runtime::Stroke;

namespace {

// The pointer's coordinate along the split axis and the pane's size at the moment of the press.
// Each later size is computed from this pair rather than added up frame by frame, so rounding and
// clamping do not accumulate.
struct DragStart {
  float coord = 0.0f;
  float size = 0.0f;
  friend constexpr bool operator==(const DragStart&, const DragStart&) = default;
};

bool along_x(std::uint8_t side) { return side == 0 || side == 1; }

// Held to [lo, hi] without std::clamp's precondition (NaN stays NaN).
float hold(float v, SplitRange r) { return std::min(r.hi, std::max(r.lo, v)); }

}  // namespace

// A negative total gives 0, and a total of 5 gives 5: the handle then takes it all and leaves no
// room for the panes.
float split_handle_thickness(float total) { return std::min(std::max(total, 0.0f), 8.0f); }

// With a total of 508 and minimums of 100 and 150, the room is 500 and the range is 100 to 350.
// With a total of 108 the room of 100 cannot hold both minimums, so it is shared in their
// proportion: 100 * 100 / 250 = 40 for the primary pane, as both ends of the range, which leaves
// the handle nothing to move.
SplitRange split_pane_range(const SplitPane& desc, float total) {
  const double t = std::max(static_cast<double>(total), 0.0);
  const double room = t - split_handle_thickness(total);
  const double minp = desc.min_primary;
  const double mins = desc.min_secondary;
  if (room >= minp + mins) {
    const double rest = room - mins;
    // Infinite room less an infinite minimum is NaN; the range then shrinks to the primary
    // minimum.
    const double hi = std::isnan(rest) ? minp : std::max(minp, rest);
    return {static_cast<float>(minp), static_cast<float>(hi)};
  }
  const double sum = minp + mins;
  const float both = sum > 0.0 ? static_cast<float>(room * minp / sum) : 0.0f;
  return {both, both};
}

float split_pane_current_size(const SplitPane& desc, float stored, SplitRange range) {
  return hold(std::isfinite(stored) ? stored : desc.default_size, range);
}

// The primary pane lies against the fixed side, the handle along its inner edge, and the secondary
// pane fills the rest. For side 1, an area from x 0 to 508, s 100 and h 8, the primary pane spans
// 408 to 508, the handle 400 to 408 and the secondary pane 0 to 400. s + h must not exceed the
// area's extent, or the secondary rectangle turns inside out.
SplitPaneRects split_pane_rects(std::uint8_t side, Rect a, float s, float h) {
  switch (side) {
    case 1:
      return {{{a.max.x - s, a.min.y}, a.max},
              {{a.max.x - s - h, a.min.y}, {a.max.x - s, a.max.y}},
              {a.min, {a.max.x - s - h, a.max.y}}};
    case 2:
      return {{a.min, {a.max.x, a.min.y + s}},
              {{a.min.x, a.min.y + s}, {a.max.x, a.min.y + s + h}},
              {{a.min.x, a.min.y + s + h}, a.max}};
    case 3:
      return {{{a.min.x, a.max.y - s}, a.max},
              {{a.min.x, a.max.y - s - h}, {a.max.x, a.max.y - s}},
              {a.min, {a.max.x, a.max.y - s - h}}};
    default:
      return {{a.min, {a.min.x + s, a.max.y}},
              {{a.min.x + s, a.min.y}, {a.min.x + s + h, a.max.y}},
              {{a.min.x + s + h, a.min.y}, a.max}};
  }
}

float split_pane_drag(const SplitPane& desc, Region& region, const ControlResponse& handle, float& stored,
                      SplitRange range, float current) {
  KitContext& ctx = region.ctx();
  const KitId key = runtime::kit_id(handle.id, "resize");
  if (!window_focused(ctx) || !handle.enabled) {
    // With the record gone, a button still held when focus returns does not resume the drag,
    // because a new record needs a fresh press.
    ctx.memory().remove<DragStart>(key);
    return current;
  }
  const bool x_axis = along_x(desc.fixed_side);
  // Starts from the press position rather than the present pointer, so movement between the press
  // and this frame still counts.
  if (handle.held && handle.pressed_now && handle.press_pos) {
    ctx.memory().store<DragStart>(key, DragStart{x_axis ? handle.press_pos->x : handle.press_pos->y, current});
  }
  // Loaded before the removal below: on the frame of the release the record is cleared from
  // memory, yet this copy is still needed to apply the final position.
  const std::optional<DragStart> start = ctx.memory().load<DragStart>(key);
  if (!runtime::input_pointer_button_down(ctx, runtime::PointerButton::primary)) ctx.memory().remove<DragStart>(key);
  if (handle.double_clicked) {
    // A drag from the press that reset the width goes on from the reset
    // width: its release, now off the moved handle, must not size the pane
    // back.
    if (start && runtime::input_pointer_button_down(ctx, runtime::PointerButton::primary)) {
      ctx.memory().store<DragStart>(key, DragStart{start->coord, hold(desc.default_size, range)});
    }
    // The caller's value takes the default unclamped, while the size returned for this frame is
    // held to the range.
    stored = desc.default_size;
    return hold(desc.default_size, range);
  }
  if (!start) return current;
  std::optional<Vec2> pos;
  if (handle.held) {
    pos = runtime::input_pointer_pos_any(ctx);
  } else if (handle.released_now) {
    pos = handle.release_pos;
  }
  // A press and release that counted as a click leaves the size alone, even if the pointer shifted
  // a little.
  if (!pos || handle.clicked_by_pointer) return current;
  float delta = (x_axis ? pos->x : pos->y) - start->coord;
  // Panes fixed to the right or bottom grow as the coordinate falls. With a start at 400 and size
  // 100, a pointer at 380 gives -20, turned into +20, so the size becomes 120.
  if (desc.fixed_side == 1 || desc.fixed_side == 3) delta = -delta;
  const float next = hold(start->size + delta, range);
  // Compared with the clamped size on screen, not with stored. If stored is 400 and the range ends
  // at 350, pushing further outward yields 350 again and the 400 survives.
  if (next != current) {
    stored = next;
    ctx.request_repaint();
  }
  return next;
}

void split_pane_paint_handle(const SplitPane& desc, Region& region, const ControlResponse& handle, Rect rect,
                             const ThemeTokens& t) {
  KitContext& ctx = region.ctx();
  const bool x_axis = along_x(desc.fixed_side);
  const bool hovered = handle.hovered;
  const bool dragged = handle.dragged;
  if (hovered || dragged) {
    ctx.set_cursor_icon(x_axis ? runtime::CursorIcon::resize_horizontal : runtime::CursorIcon::resize_vertical);
  }
  const runtime::KitPainter painter = region.painter();
  if (!rect_visible(painter, rect)) return;
  // Keeps the line and the grip inside the handle, which may be thinner than 8 points.
  ClipScope clip(painter, rect);
  const bool lit = hovered || dragged;
  const Colour line = dragged ? t.accent : hovered ? colour_lerp(t.border, t.accent, 0.55f) : t.border;
  const float width = lit ? 1.5f : 1.0f;
  const Vec2 c = rect.centre();
  if (x_axis) {
    painter.line_segment({c.x, rect.min.y}, {c.x, rect.max.y}, Stroke{width, line});
  } else {
    painter.line_segment({rect.min.x, c.y}, {rect.max.x, c.y}, Stroke{width, line});
  }
  const float across = lit ? 3.0f : 2.0f;
  const float along = lit ? 26.0f : 14.0f;
  // The grip is long along the split line: 2 by 14 at rest and 3 by 26 when lit, with the two
  // extents swapped when the handle moves along y.
  const Vec2 half = x_axis ? Vec2{across * 0.5f, along * 0.5f} : Vec2{along * 0.5f, across * 0.5f};
  painter.fill_rect({{c.x - half.x, c.y - half.y}, {c.x + half.x, c.y + half.y}}, CornerRadiusF{2, 2, 2, 2},
                    lit ? t.accent : colour_lerp(t.border, t.muted, 0.35f));
}

SplitPaneFrame split_pane_begin(const SplitPane& desc, Region& region, float& stored) {
  SplitPaneFrame f;
  f.tokens = theme::current_theme_tokens(region);
  f.id = runtime::kit_id(region.id(), desc.id);
  Rect area = region.rect();
  // An inverted region is flattened to zero extent, so the total passed on is not negative.
  area.max.x = std::max(area.max.x, area.min.x);
  area.max.y = std::max(area.max.y, area.min.y);
  const float total = along_x(desc.fixed_side) ? area.width() : area.height();
  const float h = split_handle_thickness(total);
  const SplitRange range = split_pane_range(desc, total);
  const float s = split_pane_current_size(desc, stored, range);
  // Only the handle of this first layout is used, since the input has to be read before the new
  // size is known.
  const SplitPaneRects first = split_pane_rects(desc.fixed_side, area, s, h);
  f.handle = control_interact(region, runtime::kit_id(f.id, "handle"), first.handle,
                              kSenseClick | kSenseDrag | kSenseFocusable);
  const float next = split_pane_drag(desc, region, f.handle, stored, range, s);
  // Laid out again with the new size so that the panes follow the pointer in the same frame.
  f.rects = split_pane_rects(desc.fixed_side, area, next, h);
  return f;
}

}  // namespace orvix_kit::components

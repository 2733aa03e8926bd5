/*
 * Draws and runs the minimize, maximize and close buttons, outlines the root window and turns
 * presses near its edges into resize commands. Two memory entries link these parts: the id of the
 * button being pressed, which lasts from press to release, and the rectangle the buttons cover.
 * window_controls_show stores that rectangle and root_window_resize_edges reads it, so that a
 * press on a button near a corner does not start a resize. Minimize, maximize and restore go to
 * the context as commands, whereas close is returned to the caller.
 */
#include "orvix-kit/components/window_chrome.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::components {
namespace {

using runtime::InputEvent;
using runtime::PointerButton;
using runtime::PointerButtonEvent;

// Gives the position recorded with the first primary press in this frame's events, not the current
// pointer, so movement later in the frame cannot shift the press to another button.
std::optional<Vec2> primary_press_pos(const KitContext& ctx) {
  for (const InputEvent& e : ctx.input().events) {
    const auto* b = std::get_if<PointerButtonEvent>(&e);
    if (b != nullptr && b->pressed && b->button == PointerButton::primary) return b->pos;
  }
  return std::nullopt;
}

// Mirrors primary_press_pos for releases. Both can have a value in one frame when a click is
// quick.
std::optional<Vec2> primary_release_pos(const KitContext& ctx) {
  for (const InputEvent& e : ctx.input().events) {
    const auto* b = std::get_if<PointerButtonEvent>(&e);
    if (b != nullptr && !b->pressed && b->button == PointerButton::primary) return b->pos;
  }
  return std::nullopt;
}

// The button under a press this frame is remembered until its release; a
// release over the same button is a click.
KitId pressed_key() { return runtime::kit_id("velmora-window-control-pressed"); }

}  // namespace

WindowFlags viewport_window_flags(const KitContext& ctx) {
  const runtime::WindowInfo& w = ctx.input().window;
  // A state the platform has not reported counts as false, so the window is then treated as an
  // ordinary resizable one.
  return {w.maximized.value_or(false), w.fullscreen.value_or(false)};
}

WindowChromeColors style_metrics_read(const runtime::KitStyle& style) {
  const runtime::Visuals& v = style.visuals;
  WindowChromeColors c;
  c.fill = v.panel_fill;
  c.text = v.text_override.value_or(v.widgets.noninteractive.fg_stroke.colour);
  // The fallback derives from c.text, so text must be resolved first.
  c.weak_text = v.weak_text.value_or(primitives::colour_scaled(c.text, v.weak_text_alpha));
  c.accent = v.selection_fill;
  c.border = v.widgets.noninteractive.bg_stroke.colour;
  return c;
}

// Dereferences the current style, so the context must have one when this is called.
WindowChromeColors style_metrics_read(const KitContext& ctx) { return style_metrics_read(*ctx.current_style()); }

// One key serves all viewports and a later store replaces the earlier one. Readers therefore have
// to compare the viewport in the record before using the rectangle.
void window_controls_rect_set(KitContext& ctx, std::uint64_t viewport, Rect rect) {
  ctx.memory().store(runtime::keys::kWindowControlsRect, WindowControlsRect{viewport, rect});
}

std::optional<WindowControlsRect> window_controls_rect_get(const KitContext& ctx) {
  return ctx.memory().load<WindowControlsRect>(runtime::keys::kWindowControlsRect);
}

// For a strip starting at x = 0 the centres are 6.5, 27.5 and 48.5, so circles of radius 6.5 span
// exactly 0 to 55. Hit areas are 20 wide at a spacing of 21, which leaves a 1-point gap, so a
// position cannot hit two buttons.
std::array<WindowButtonGeometry, 3> window_button_layout(Rect strip) {
  const float cy = strip.centre().y;
  constexpr WindowButton kOrder[3] = {WindowButton::minimize, WindowButton::maximize, WindowButton::close};
  std::array<WindowButtonGeometry, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const float cx = strip.min.x + 6.5f + 21.0f * static_cast<float>(i);
    out[static_cast<std::size_t>(i)] = {kOrder[i], {cx, cy}, Rect{{cx - 10.0f, cy - 13.0f}, {cx + 10.0f, cy + 13.0f}}};
  }
  return out;
}

// Without active the three buttons share one grey. Pressing dims whichever colour was chosen: a
// channel of 255 becomes 204, and premultiplying by alpha 204 stores about 163.
Colour window_button_colour(WindowButton kind, bool active, bool pressed) {
  Colour c = primitives::rgb(0x55555c);
  if (active) {
    switch (kind) {
      case WindowButton::close: c = primitives::rgb(0xff5f57); break;
      case WindowButton::minimize: c = primitives::rgb(0xfebc2e); break;
      case WindowButton::maximize: c = primitives::rgb(0x28c840); break;
    }
  }
  if (pressed) {
    const auto dim = [](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::clamp(std::round(v * 0.8f), 0.0f, 255.0f));
    };
    // Straight alpha 204 over the dimmed colour, stored premultiplied.
    c = primitives::premultiply(dim(c.r), dim(c.g), dim(c.b), 204);
  }
  return c;
}

std::optional<WindowCommand> window_button_command(WindowButton kind, bool maximized) {
  switch (kind) {
    case WindowButton::minimize: return WindowCommand::minimize;
    case WindowButton::maximize: return maximized ? WindowCommand::restore : WindowCommand::maximize;
    // Close has no command because window_controls_show reports it through its return value.
    case WindowButton::close: return std::nullopt;
  }
  return std::nullopt;
}

bool window_controls_show(Region& region, const WindowChromeColors& colours, bool maximized, bool active,
                          const WindowControlLabels& labels) {
  KitContext& ctx = region.ctx();
  // Takes only the region's top-left corner; the strip has a fixed size whatever the region's own.
  const Rect strip = runtime::rect_from_size(region.rect().min, {55.0f, 26.0f});
  const auto buttons = window_button_layout(strip);
  const std::optional<Vec2> pointer = ctx.input().pointer;
  const bool over_strip = pointer && strip.contains(*pointer);
  const bool window_focused = runtime::viewport_is_focused(ctx);
  const runtime::KitPainter painter = region.painter();
  const std::optional<Vec2> press = primary_press_pos(ctx);
  const std::optional<Vec2> release = primary_release_pos(ctx);
  bool close = false;
  // Starts from a real hit area, since an empty rectangle at the origin would stretch the union to
  // the window's corner.
  Rect united = buttons[0].hit;
  for (const WindowButtonGeometry& b : buttons) {
    // The id depends on fixed names and the kind, not on the region, so a remembered press or
    // focus survives a change of layout.
    const KitId id = runtime::kit_id(runtime::kit_id("velmora-window-control"), static_cast<std::uint64_t>(b.kind));
    ctx.register_focusable(id);
    const std::string_view label = b.kind == WindowButton::close      ? labels.close
                                   : b.kind == WindowButton::minimize ? labels.minimize
                                   : maximized                        ? labels.restore
                                                                      : labels.maximize;
    runtime::widget_info_button_label(ctx, id, b.hit, label, false);
    // Must come before the reads below: the button then looks pressed in the same frame, and a
    // press and release that arrive together still count as a click.
    if (press && b.hit.contains(*press)) ctx.memory().store(pressed_key(), id);
    // The remembered id alone is not enough. The pointer button must still be down, so a release
    // that was missed does not leave the button looking pressed.
    const bool held = ctx.memory().load_or<KitId>(pressed_key(), runtime::kNoId) == id &&
                      runtime::input_pointer_button_down(ctx, PointerButton::primary);
    const bool hovered = pointer && b.hit.contains(*pointer);
    const bool focused = window_focused && ctx.focused_id() == id;
    bool activated = false;
    if (release && ctx.memory().load_or<KitId>(pressed_key(), runtime::kNoId) == id) {
      // The press is forgotten whether or not the release hit the button, so dragging off and
      // letting go cancels it.
      activated = b.hit.contains(*release);
      ctx.memory().store(pressed_key(), runtime::kNoId);
    }
    // Focus is tested first because the consume calls take the key away from other controls. Enter
    // is tried before Space, and Space is left alone when Enter was there.
    if (focused && (runtime::consume_enter_key(ctx) || runtime::consume_space_key(ctx))) activated = true;

    painter.fill_circle(b.centre, 6.5f, window_button_colour(b.kind, active, held));
    painter.stroke_circle(b.centre, 6.5f, runtime::Stroke{0.75f, primitives::premultiply(0, 0, 0, active ? 36 : 24)});
    if (focused) painter.stroke_circle(b.centre, 5.5f, runtime::Stroke{1.5f, colours.text});
    // With the pointer over the strip all three glyphs appear together. The hovered test also
    // covers the parts of the outer hit areas that reach 3.5 points beyond the strip.
    if (over_strip || hovered || focused) {
      const Colour glyph = primitives::premultiply(0, 0, 0, 145);
      const auto at = [&](float x, float y) { return Vec2{b.centre.x + x, b.centre.y + y}; };
      switch (b.kind) {
        case WindowButton::minimize:
          painter.line_segment(at(-2.65f, 0.0f), at(2.65f, 0.0f), runtime::Stroke{1.2f, glyph});
          break;
        case WindowButton::close:
          painter.line_segment(at(-2.25f, -2.25f), at(2.25f, 2.25f), runtime::Stroke{1.1f, glyph});
          painter.line_segment(at(-2.25f, 2.25f), at(2.25f, -2.25f), runtime::Stroke{1.1f, glyph});
          break;
        case WindowButton::maximize: {
          const float s = maximized ? -1.0f : 1.0f;  // restore points inwards
          // Each triangle has its right angle at 2.45 points out for maximize, pointing to
          // opposite corners, and at 0.55 for restore, pointing to the centre.
          const Vec2 a[3] = {at(-2.45f, -0.55f), at(-2.45f, -2.45f), at(-0.55f, -2.45f)};
          const Vec2 b2[3] = {at(2.45f, 0.55f), at(2.45f, 2.45f), at(0.55f, 2.45f)};
          const Vec2 ri[3] = {at(-0.55f, -2.45f), at(-0.55f, -0.55f), at(-2.45f, -0.55f)};
          const Vec2 ro[3] = {at(0.55f, 2.45f), at(0.55f, 0.55f), at(2.45f, 0.55f)};
          painter.fill_convex(s > 0.0f ? std::span<const Vec2>(a) : std::span<const Vec2>(ri), glyph);
          painter.fill_convex(s > 0.0f ? std::span<const Vec2>(b2) : std::span<const Vec2>(ro), glyph);
          break;
        }
      }
    }
    if (activated) {
      if (auto cmd = window_button_command(b.kind, maximized)) ctx.window_command(*cmd);
      if (b.kind == WindowButton::close) close = true;
    }
    united.min = {std::min(united.min.x, b.hit.min.x), std::min(united.min.y, b.hit.min.y)};
    united.max = {std::max(united.max.x, b.hit.max.x), std::max(united.max.y, b.hit.max.y)};
  }
  // Stores the union of the hit areas, which is wider than the strip: from 3.5 points left of it
  // to 3.5 points right of it.
  window_controls_rect_set(ctx, kRootViewport, united);
  return close;
}

// A maximized or fullscreen window gets no outline. Moving the rectangle in by half a point keeps
// the centred 1-point stroke wholly inside the screen, where its outer half would otherwise be cut
// off.
void root_window_hairline_paint(KitContext& ctx) {
  const WindowFlags f = viewport_window_flags(ctx);
  if (f.maximized || f.fullscreen) return;
  const Rect screen = Rect{{0.0f, 0.0f}, ctx.input().screen_size}.expanded(-0.5f);
  ctx.layer_painter(runtime::LayerOrder::foreground)
      .stroke_rect(screen, runtime::CornerRadiusF{10.0f, 10.0f, 10.0f, 10.0f},
                   runtime::Stroke{1.0f, Colour{26, 26, 26, 26}}, runtime::StrokeKind::centred);
}

// Corners reach 12 points and are tested before the 7-point edges, or the edges would claim them.
// In an 800 by 600 window (10, 10) is north-west, (5, 300) is west and (10, 300) is nothing. There
// is no outer limit, so a position past an edge counts as on it.
std::optional<ResizeDirection> resize_zone_at(Rect s, Vec2 p) {
  const bool left12 = p.x <= s.min.x + 12.0f;
  const bool right12 = p.x >= s.max.x - 12.0f;
  const bool top12 = p.y <= s.min.y + 12.0f;
  const bool bottom12 = p.y >= s.max.y - 12.0f;
  if (left12 && top12) return ResizeDirection::north_west;
  if (left12 && bottom12) return ResizeDirection::south_west;
  if (right12 && top12) return ResizeDirection::north_east;
  if (right12 && bottom12) return ResizeDirection::south_east;
  if (p.x <= s.min.x + 7.0f) return ResizeDirection::west;
  if (p.x >= s.max.x - 7.0f) return ResizeDirection::east;
  if (p.y <= s.min.y + 7.0f) return ResizeDirection::north;
  if (p.y >= s.max.y - 7.0f) return ResizeDirection::south;
  return std::nullopt;
}

WindowCommand begin_resize_command(ResizeDirection d) {
  switch (d) {
    case ResizeDirection::north: return WindowCommand::begin_resize_north;
    case ResizeDirection::south: return WindowCommand::begin_resize_south;
    case ResizeDirection::east: return WindowCommand::begin_resize_east;
    case ResizeDirection::west: return WindowCommand::begin_resize_west;
    case ResizeDirection::north_west: return WindowCommand::begin_resize_north_west;
    case ResizeDirection::north_east: return WindowCommand::begin_resize_north_east;
    case ResizeDirection::south_west: return WindowCommand::begin_resize_south_west;
    case ResizeDirection::south_east: return WindowCommand::begin_resize_south_east;
  }
  // Reached only by a value outside the enum; the switch above handles each named direction.
  return WindowCommand::begin_resize_south_east;
}

runtime::CursorIcon resize_cursor(ResizeDirection d) {
  switch (d) {
    case ResizeDirection::west:
    case ResizeDirection::east: return runtime::CursorIcon::resize_horizontal;
    case ResizeDirection::north:
    case ResizeDirection::south: return runtime::CursorIcon::resize_vertical;
    case ResizeDirection::north_west:
    case ResizeDirection::south_east: return runtime::CursorIcon::resize_nw_se;
    // Covers the remaining diagonal, north-east and south-west.
    default: return runtime::CursorIcon::resize_ne_sw;
  }
}

// Call it after window_controls_show in a frame, so that the rectangle it checks is the current
// one. Hovering a zone only changes the cursor; a primary press there also starts the resize.
void root_window_resize_edges(KitContext& ctx, bool interacting, ResizeCallback callback, void* user) {
  const WindowFlags f = viewport_window_flags(ctx);
  const std::optional<Vec2> pointer = ctx.input().pointer;
  if (f.maximized || f.fullscreen || !pointer) return;
  const bool pressed = primary_press_pos(ctx).has_value();
  // While something else is being dragged the cursor is left alone, but a press made in this very
  // frame still goes through.
  if (!pressed && interacting) return;
  if (auto controls = window_controls_rect_get(ctx);
      controls && controls->viewport == kRootViewport && controls->rect.contains(*pointer)) {
    return;
  }
  const std::optional<ResizeDirection> zone = resize_zone_at(Rect{{0.0f, 0.0f}, ctx.input().screen_size}, *pointer);
  if (!zone) return;
  ctx.set_cursor_icon(resize_cursor(*zone));
  if (!pressed) return;
  // A callback takes over the resize completely, and the context then receives no window command.
  if (callback != nullptr) {
    callback(user, *zone);
  } else {
    ctx.window_command(begin_resize_command(*zone));
  }
}

}  // namespace orvix_kit::components

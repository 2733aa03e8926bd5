/*
 * Turns screen size, theme and opacity into the rectangles and colours of a modal, and decides
 * when a click outside closes it. The scrim, shadow and edge functions give no value when the
 * opacity is too low to show, and painters then skip the drawing. Two facts are kept in the
 * context's memory between frames, under keys supplied by or derived from the modal: its measured
 * footer height and whether a press began outside the panel. The footer height is read before
 * layout and settled after it.
 */
#include "orvix-kit/components/modal_layer.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/window_chrome.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/kit_state.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::components {
namespace {

// Rounds to the nearest 1/32 point: 100.02 becomes 100.03125.
float snap32(float v) { return std::round(v * 32.0f) / 32.0f; }

// The clamp keeps the cast within a byte but does not stop NaN, so callers must replace a NaN
// opacity first.
std::uint8_t round_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

bool pressed_this_frame(const KitContext& ctx) {
  for (const runtime::InputEvent& e : ctx.input().events) {
    const auto* b = std::get_if<runtime::PointerButtonEvent>(&e);
    if (b != nullptr && b->pressed && b->button == runtime::PointerButton::primary) return true;
  }
  return false;
}

}  // namespace

Rect modal_safe_rect_for(Vec2 screen_size) {
  const Rect s{{0.0f, 0.0f}, {snap32(screen_size.x), snap32(screen_size.y)}};
  // A screen 100 wide is inset by 10 on either side; from 120 on, the inset stays at 12.
  const float ix = std::clamp(s.width() * 0.1f, 0.0f, 12.0f);
  const float iy = std::clamp(s.height() * 0.1f, 0.0f, 8.0f);
  Rect r;
  r.min = {s.min.x + ix, s.min.y + iy};
  const float right = s.max.x - ix;
  const float bottom = s.max.y - iy;
  // The 32-point floor can reach past the screen: at 30 wide the inset is 3 and the right edge
  // lands at 35, not 27.
  r.max.x = std::isnan(right) ? r.min.x + 32.0f : std::max(right, r.min.x + 32.0f);
  r.max.y = std::isnan(bottom) ? r.min.y + 32.0f : std::max(bottom, r.min.y + 32.0f);
  return r;
}

Rect modal_safe_rect(const KitContext& ctx) { return modal_safe_rect_for(ctx.input().screen_size); }

ModalSize modal_size(Rect safe, float width, std::optional<float> height) {
  const float w_safe = safe.width();
  const float h_safe = safe.height();
  ModalSize m;
  // NaN needs its own test because std::min would return it unchanged when it is the first
  // argument.
  const float w = std::isnan(width) ? w_safe : std::min(width, w_safe);
  // The 180-point floor is itself limited by the safe width, so the panel still fits: a request of
  // 100 in a safe width of 150 gives 150.
  m.width = std::max(w, std::min(w_safe, 180.0f));
  float h = h_safe;
  if (height) h = std::isnan(*height) ? h_safe : std::min(*height, h_safe);
  m.height = std::max(h, std::min(h_safe, 120.0f));
  m.inner_width = std::max(m.width - 40.0f, 40.0f);
  return m;
}

float modal_footer_height(const KitContext& ctx, KitId id, bool has_footer) {
  if (!has_footer) return 0.0f;
  return ctx.memory().load_or<float>(runtime::keys::modal_footer_height(id), runtime::kModalFooterHeightDefault);
}

float footer_height_settle(KitContext& ctx, KitId key, float measured, float used, float minimum) {
  const float height = std::max(measured, minimum);
  // The half-point tolerance stops small measuring differences from asking for a repaint frame
  // after frame. Within it nothing is stored.
  if (std::fabs(height - used) > 0.5f) {
    ctx.memory().store(key, height);
    ctx.request_repaint();
    return height;
  }
  return used;
}

std::optional<Colour> scrim_colour(bool dark, float opacity) {
  opacity = std::clamp(std::isnan(opacity) ? 0.0f : opacity, 0.0f, 1.0f);
  // Below this the alpha would round to 0 anyway: 128 * 0.002 is about 0.26. At opacity 0.5 the
  // alpha is 64 in dark themes and 26 in light ones.
  if (opacity <= 0.002f) return std::nullopt;
  const std::uint8_t alpha = round_byte((dark ? 128.0f : 52.0f) * opacity);
  return dark ? primitives::premultiply(8, 10, 14, alpha) : primitives::premultiply(15, 20, 30, alpha);
}

void paint_scrim(const KitPainter& painter, Rect rect, std::uint8_t radius, bool dark, float opacity) {
  if (rect.width() <= 2.0f || rect.height() <= 2.0f) return;
  const std::optional<Colour> colour = scrim_colour(dark, opacity);
  if (!colour) return;
  painter.fill_rect(rect, runtime::CornerRadiusF::from(runtime::CornerRadius::same(radius)), *colour);
}

std::uint8_t window_corner_radius(const KitContext& ctx) {
  const WindowFlags f = viewport_window_flags(ctx);
  return f.maximized || f.fullscreen ? 0 : 10;
}

void paint_viewport_scrim(KitContext& ctx, const KitPainter& painter, bool dark, float opacity) {
  paint_scrim(painter, Rect{{0.0f, 0.0f}, ctx.input().screen_size}, window_corner_radius(ctx), dark, opacity);
}

std::optional<runtime::Shadow> surface_shadow_paint(std::uint8_t radius, bool dark, float opacity) {
  (void)radius;  // the shape takes the panel's radius when painted
  opacity = std::clamp(std::isnan(opacity) ? 0.0f : opacity, 0.0f, 1.0f);
  if (opacity <= 0.01f) return std::nullopt;
  runtime::Shadow s;
  const float k = dark ? 10.0f : 8.0f;
  // The shadow starts near half its offset and sinks as the panel appears: in a dark theme,
  // opacity 0.5 gives 7.5, rounded to 8, and opacity 1 gives 10.
  s.offset_y = static_cast<std::int8_t>(std::clamp(std::round(k * (0.5f + opacity / 2.0f)), -128.0f, 127.0f));
  s.blur = dark ? 28 : 24;
  s.colour = primitives::premultiply(0, 0, 0, round_byte((dark ? 96.0f : 24.0f) * opacity));
  return s;
}

std::optional<Colour> surface_edge_colour(const theme::ThemeTokens& tokens, float opacity) {
  opacity = std::clamp(std::isnan(opacity) ? 0.0f : opacity, 0.0f, 1.0f);
  if (opacity <= 0.01f) return std::nullopt;
  const Colour base = tokens.dark ? primitives::colour_lerp(tokens.border, primitives::kOpaqueWhite, 0.07f)
                                  : primitives::premultiply(15, 23, 42, 24);
  // Colours are held premultiplied, so the alpha is scaled on the straight colour and multiplied
  // in again. At half opacity the light edge's alpha of 24 becomes 12.
  const Colour straight = primitives::unpremultiply(base);
  return primitives::premultiply(straight.r, straight.g, straight.b,
                                 round_byte(static_cast<float>(straight.a) * opacity));
}

void surface_edge_paint(const KitPainter& painter, Rect rect, std::uint8_t radius, const theme::ThemeTokens& tokens,
                        float opacity) {
  const std::optional<Colour> edge = surface_edge_colour(tokens, opacity);
  if (!edge) return;
  painter.stroke_rect(rect, runtime::CornerRadiusF::from(runtime::CornerRadius::same(radius)),
                      runtime::Stroke{1.0f, *edge}, runtime::StrokeKind::inside);
  if (!tokens.dark) return;
  const float r = std::max(static_cast<float>(radius), 10.0f);
  // The highlight stops r short of both corners to stay off the curves; at radius 12 the panel
  // must be wider than 32 for it to be drawn.
  if (rect.width() > 2.0f * r + 8.0f) {
    const Colour hi = primitives::premultiply(255, 255, 255, round_byte(16.0f * std::clamp(opacity, 0.0f, 1.0f)));
    painter.line_segment({rect.min.x + r, rect.min.y + 1.0f}, {rect.max.x - r, rect.min.y + 1.0f},
                         runtime::Stroke{1.0f, hi});
  }
}

void surface_fill_paint(const KitPainter& painter, Rect rect, std::uint8_t radius, const theme::ThemeTokens& tokens,
                        float opacity) {
  // A non-finite opacity means fully opaque here, whereas NaN makes the scrim, shadow and edge
  // draw nothing.
  const KitPainter p = painter.with_opacity(std::clamp(std::isfinite(opacity) ? opacity : 1.0f, 0.0f, 1.0f));
  const auto corners = runtime::CornerRadiusF::from(runtime::CornerRadius::same(radius));
  const Colour fill =
      tokens.dark ? primitives::colour_lerp(tokens.raised, primitives::kOpaqueWhite, 0.07f) : tokens.raised;
  p.fill_rect(rect, corners, fill);
  if (tokens.dark) p.stroke_rect(rect, corners, runtime::Stroke{1.0f, tokens.border}, runtime::StrokeKind::inside);
}

// Arms on a press outside the panel and closes on a release outside it. A drag from the panel to
// the scrim was never armed, and a drag from the scrim to the panel fails the outside test at the
// release. The armed flag lives in memory because press and release usually fall in different
// frames.
bool modal_scrim_dismiss(KitContext& ctx, KitId id, const BackdropResponse& backdrop, Rect panel) {
  const KitId key = runtime::keys::scrim_armed(id);
  const bool pressed = pressed_this_frame(ctx);
  const bool released = runtime::input_primary_released(ctx);
  const std::optional<Vec2> pos = ctx.input().pointer;
  const Rect screen{{0.0f, 0.0f}, ctx.input().screen_size};
  const bool outside = pos && screen.contains(*pos) && !panel.contains(*pos);
  const auto& under = backdrop.layer_under_pointer;
  // A press on another layer at or above the foreground, such as a popup over the scrim, must not
  // arm the dismissal.
  const bool unobstructed = !under || under->order < runtime::LayerOrder::foreground || *under == backdrop.layer;
  // Stored before the release is examined, so a press and release arriving in the same frame still
  // work as a pair.
  if (pressed) ctx.memory().store(key, outside && unobstructed);
  if (backdrop.clicked) {
    // A click with no pointer position also closes, which covers an activation not made with the
    // pointer. The flag is cleared so that it cannot act on a later release.
    if (!pos || !panel.contains(*pos)) {
      ctx.memory().store(key, false);
      return true;
    }
  } else if (released) {
    const bool armed = ctx.memory().load_or<bool>(key, false);
    ctx.memory().store(key, false);
    return armed && outside;
  }
  return false;
}

bool clicked_outside_rect(const KitContext& ctx, const BackdropResponse& response, Rect rect) {
  if (!response.clicked) return false;
  // The place of the interaction is preferred to the pointer, which may have moved since. With
  // neither known, the click counts as outside.
  std::optional<Vec2> pos = response.interact_pos ? response.interact_pos : ctx.input().pointer;
  if (!pos) return true;
  return !rect.contains(*pos);
}

}  // namespace orvix_kit::components

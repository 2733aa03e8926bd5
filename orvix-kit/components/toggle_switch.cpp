/*
 * Handles the input of an on/off switch first and paints it second, so a click shows its new state
 * in the same frame. The state itself lives in the caller's bool; what carries over between frames
 * here is the progress of the checked and hover transitions, kept by control id.
 */
#include "orvix-kit/components/toggle_switch.hpp"

#include "orvix-kit/runtime/input_focus.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadiusF;
using runtime::Stroke;
using runtime::StrokeKind;

ToggleSize toggle_size(SizeVariant size, const ThemeTokens& t) {
  switch (size) {
    case SizeVariant::small: return {24.0f, 12.0f};
    case SizeVariant::medium: return {28.0f, 13.0f};
    case SizeVariant::large: return {34.0f, 13.5f};
    case SizeVariant::automatic: break;
  }
  // Automatic size follows the theme's density and picks the medium or the small pair.
  return t.comfortable ? ToggleSize{28.0f, 13.0f} : ToggleSize{24.0f, 12.0f};
}

float toggle_width(const KitToggle& toggle, float label_width) {
  // The bare switch is a 32-point track with 3 points on each side. A label starts 43 points in
  // (35 + 8), so 49 leaves 6 points after it.
  return toggle.show_label && !toggle.label.empty() ? label_width + 49.0f : 38.0f;
}

ControlResponse toggle_switch(const KitToggle& toggle, Region& region) {
  KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const ToggleSize sz = toggle_size(toggle.size, t);
  const float lw = text_width(toggle.label, sz.font_size);
  const KitId id = runtime::kit_id(region.id(), "orvix-toggle");
  const Rect rect = allocate_in(region, {toggle_width(toggle, lw), sz.height});
  ControlResponse resp = control_interact(region, id, rect, kSenseClick | kSenseFocusable);
  // A null pointer reads as off. A click then still reports a change and shows on for that frame,
  // but nothing keeps the value.
  bool value = toggle.checked != nullptr && *toggle.checked;
  if (resp.clicked && resp.enabled) {
    value = !value;
    if (toggle.checked != nullptr) *toggle.checked = value;
    resp.changed = true;
    widget_activated(region, resp);
  }
  // Runs after the flip so that the description carries the new value, and before the visibility
  // test so that a clipped switch is described too.
  describe_control(ctx, resp, runtime::A11yRole::checkbox, toggle.label, value);
  const runtime::KitPainter base = region.painter();
  if (rect_visible(base, rect)) {
    const runtime::KitPainter painter = resp.enabled ? base : base.with_opacity(kDisabledOpacity);
    const float x0 = rect.min.x;
    const float cy = (rect.min.y + rect.max.y) * 0.5f;
    const float k = control_transition(ctx, id, "checked", t, 0.16f, value ? 1.0f : 0.0f);
    const float g = control_transition(ctx, id, "hover", t, 0.1f, resp.hovered ? 1.0f : 0.0f);
    const Rect track{{x0 + 3.0f, cy - 9.0f}, {x0 + 35.0f, cy + 9.0f}};
    const Colour resting = colour_lerp(t.surface, t.border, t.dark ? 0.72f : 0.85f);
    const CornerRadiusF r9{9, 9, 9, 9};
    painter.fill_rect(track, r9, colour_lerp(resting, t.accent, k));
    painter.stroke_rect(track, r9, Stroke{1.0f, colour_lerp(t.border, t.accent, 0.85f * k)}, StrokeKind::inside);
    if (g > 0.0f) {
      painter.stroke_rect(track.expanded(1.0f), {10, 10, 10, 10},
                          Stroke{1.0f, colour_linear_scaled(t.accent, 0.35f * g)}, StrokeKind::outside);
    }
    const float knob_r = resp.held ? 6.0f : 7.0f;
    // Moves the knob centre between points 9 in from each track end, the track's corner radius: x0
    // + 12 when off, x0 + 26 when on, x0 + 19 halfway.
    const float kx = (track.min.x + 9.0f) * (1.0f - k) + (track.max.x - 9.0f) * k;
    // The shadow sits half a point lower and must be painted before the knob, which covers the
    // rest of it.
    painter.fill_circle({kx, cy + 0.5f}, knob_r, Colour{0, 0, 0, 30});
    painter.fill_circle({kx, cy}, knob_r, primitives::kOpaqueWhite);
    if (toggle.show_label && !toggle.label.empty()) {
      paint_text(painter, {track.max.x + 8.0f, cy - sz.font_size * 0.5f}, sz.font_size, t.text, toggle.label);
    }
    if (shows_focus(ctx, resp)) {
      painter.stroke_rect(track.expanded(2.5f), {11, 11, 11, 11}, Stroke{1.5f, t.accent}, StrokeKind::outside);
    }
  }
  if (!toggle.show_label) attach_hover_text(region, resp, toggle.label);
  return resp;
}

}  // namespace orvix_kit::components

/*
 * Draws a footswitch key with an LED bar and hands the caller the interaction result without
 * changing any state itself. The click area and accessibility state are registered first, then
 * painting runs only if the key overlaps the painter's clip rectangle; the cursor and hover text
 * are handled either way. The hover and lit animations and the breathing cycle keep their progress
 * under ids derived from the control's id, so switches that share a region need different salts.
 * The small geometry and glow functions are pure and feed the painting code.
 */
#include "orvix-studio-kit/components/stomp_switch.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orvix-kit/animation/cycle.hpp"
#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/components/button.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"

namespace orvix_studio_kit::components {
namespace {

using orvix_kit::primitives::premultiply;
using orvix_kit::runtime::A11yRole;
using orvix_kit::runtime::CursorIcon;
using orvix_kit::runtime::KitId;
using orvix_kit::runtime::Stroke;
using orvix_kit::runtime::StrokeKind;

constexpr std::uint8_t kEaseOutCubic = 1;

}  // namespace

// The LED shrinks to leave 4 units at each side and 3 above and below, but never below 4 by 2.
// With the default 16 by 4.4 LED, a 34 by 22 body keeps the full size, while a body 20 wide gives
// min(16, 20 - 8) = 12.
Rect stomp_led_rect(Rect body, float led_width, float led_height) {
  const float w = std::min(led_width, std::max(body.width() - 8.0f, 4.0f));
  const float h = std::min(led_height, std::max(body.height() - 6.0f, 2.0f));
  const Vec2 c = body.centre();
  return {{c.x - w / 2.0f, c.y - h / 2.0f}, {c.x + w / 2.0f, c.y + h / 2.0f}};
}

// The sheen line is inset by this radius at both ends, so the strict comparison guarantees it a
// positive length. A radius of 0 counts as 5, which means a body exactly 10 wide gets no sheen.
bool stomp_has_sheen(float body_width, std::uint8_t corner_radius) {
  const float r = std::max(static_cast<float>(corner_radius), 5.0f);
  return 2.0f * r < body_width;
}

// A fully lit LED gives 0.58 when pulsing and 0.26 when steady. The 0.68 cap only matters for
// levels above 1.
float stomp_led_glow(float level, bool pulsing) { return std::clamp(level * (pulsing ? 0.58f : 0.26f), 0.0f, 0.68f); }

orvix_kit::components::ControlResponse stomp_switch(Region& region, Vec2 at, const StompSwitchView& view) {
  namespace kc = orvix_kit::components;
  auto& ctx = region.ctx();
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const Colour accent = view.accent.value_or(t.accent);
  const KitId id = orvix_kit::runtime::kit_id(region.id(), view.id_salt);
  const Rect rect{at, {at.x + view.width, at.y + view.height}};
  const kc::ControlResponse response = kc::control_interact(region, id, rect, kc::kSenseClick | kc::kSenseFocusable);
  kc::describe_control(ctx, response, A11yRole::button, view.label, view.engaged);
  kc::widget_activated(region, response);
  const KitPainter painter = region.painter();
  if (rects_overlap(rect, painter.clip_rect())) {
    const bool reduced = t.reduced_motion;
    const float hover =
        orvix_kit::animation::animate_transition(kEaseOutCubic, ctx, orvix_kit::runtime::kit_id(id, "hover"), reduced,
                                                 false, 0.1f, response.hovered ? 1.0f : 0.0f)
            .value;
    const float lit =
        orvix_kit::animation::animate_transition(kEaseOutCubic, ctx, orvix_kit::runtime::kit_id(id, "lit"), reduced,
                                                 false, 0.16f, view.engaged ? 1.0f : 0.0f)
            .value;
    // A breath of 1 leaves the LED steady, which is what reduced motion, a disengaged key or
    // disabled pulsing gives. Otherwise the sine moves it between 0.68 and 1.0, so an engaged LED
    // dims but never goes dark.
    float breath = 1.0f;
    if (!reduced && view.engaged && view.pulsing && view.pulse_enabled) {
      const float phase = orvix_kit::animation::animate_cycle(ctx, orvix_kit::runtime::kit_id(id, "led"),
                                                              view.pulse_period, true, false);
      breath = 0.84f + 0.16f * std::sin(2.0f * std::numbers::pi_v<float> * phase);
    }
    // Only the painted body sinks while held. The interaction rect stays where it is, so the press
    // cannot move the key out from under the pointer.
    const Rect body = response.held ? rect.translated({0.0f, 0.8f}) : rect;
    const Colour fill = view.engaged ? mix(t.raised, accent, t.dark ? 0.18f : 0.11f) : t.raised;
    // Hover and keyboard focus take precedence over the engaged outline, so an engaged key still
    // shows a stronger edge when pointed at.
    const Colour outline = (response.hovered || kc::shows_focus(ctx, response)) ? fade(accent, 0.88f)
                           : view.engaged                                       ? fade(accent, 0.52f)
                                                                                : t.border;
    const float cr = view.corner_radius;
    painter.fill_rect(body, corners(cr), fill);
    painter.stroke_rect(body, corners(cr), Stroke{1.0f, outline}, StrokeKind::inside);
    if (stomp_has_sheen(body.width(), view.corner_radius)) {
      const float r = std::max(cr, 5.0f);
      painter.line_segment({body.min.x + r, body.min.y + 1.0f}, {body.max.x - r, body.min.y + 1.0f},
                           Stroke{1.0f, premultiply(255, 255, 255, t.dark ? 24 : 125)});
    }
    const Rect led = stomp_led_rect(body, view.led_width, view.led_height);
    // Below this threshold the LED is painted as off, with up to 42 % accent mixed in on hover.
    // The test uses the eased value, so a key just switched off keeps its glow until the fade is
    // nearly done.
    if (lit <= 0.02f) {
      painter.fill_rect(led, corners(2.0f), hover > 0.0f ? mix(t.border, accent, 0.42f * hover) : t.border);
    } else {
      const float l = lit * breath;
      const float g = stomp_led_glow(l, view.pulsing);
      // The halos go down before the bar so that it stays crisp on top. At full level while
      // pulsing, g is 0.58, giving fade factors of about 0.13 for the outer halo and 0.30 for the
      // inner one.
      painter.fill_rect(led.expanded(4.0f), corners(5.0f), fade(accent, g * 0.22f));
      painter.fill_rect(led.expanded(1.8f), corners(3.0f), fade(accent, g * 0.52f));
      painter.fill_rect(led, corners(2.0f), mix(t.border, accent, l));
      const float cw = std::max(led.width() * 0.56f, 3.0f);
      const float ch = std::max(led.height() * 0.36f, 1.2f);
      const Vec2 c = led.centre();
      painter.fill_rect({{c.x - cw / 2.0f, c.y - ch / 2.0f}, {c.x + cw / 2.0f, c.y + ch / 2.0f}}, corners(1.0f),
                        fade(orvix_kit::primitives::kOpaqueWhite, 0.72f * l));
    }
  }
  if (response.hovered && response.enabled) ctx.set_cursor_icon(CursorIcon::pointing_hand);
  kc::attach_hover_text(region, response,
                        view.tooltip ? std::string_view(*view.tooltip) : std::string_view(view.label));
  return response;
}

// Two columns and three rows of dots around the centre cover 6 by 10 units including their radius.
// The rect only supplies the centre; its size neither scales nor clips the dots.
void paint_drag_grip(const KitPainter& painter, Rect rect, Colour colour) {
  const Vec2 c = rect.centre();
  for (float dx : {-2.0f, 2.0f}) {
    for (float dy : {-4.0f, 0.0f, 4.0f}) painter.fill_circle({c.x + dx, c.y + dy}, 1.0f, colour);
  }
}

}  // namespace orvix_studio_kit::components

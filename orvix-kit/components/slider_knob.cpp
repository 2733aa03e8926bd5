/*
 * Works out where a slider's grip sits on its track and paints it for the current interaction
 * state. slider_knob_paint first runs the requested position through slider_knob_centre_x, so what
 * it draws is centred on the limited position, not on the raw knob_x. It keeps no state: the look
 * follows from the theme tokens and the response passed in. The painting order matters, since
 * later shapes lie over earlier ones.
 */
#include "orvix-kit/components/slider_knob.hpp"

#include <algorithm>

#include "orvix-kit/primitives/paint.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadius;
using runtime::CornerRadiusF;
using runtime::Stroke;
using runtime::StrokeKind;

float slider_knob_centre_x(float left, float right, float knob_x) {
  const float lo = left + 9.0f;
  const float hi = right - 9.0f;
  // Written as a negated test so that a NaN edge also takes this branch; std::clamp needs lo <=
  // hi. A track from 0 to 10 gives lo 9 and hi 1, so the centre is 5, while 0 to 100 holds a
  // knob_x of 95 at 91.
  if (!(lo <= hi)) return (left + right) * 0.5f;
  return std::clamp(knob_x, lo, hi);
}

void slider_knob_paint(const runtime::KitPainter& painter, const ThemeTokens& t, Rect track,
                       const ControlResponse& slider, float knob_x, float y) {
  const float x = slider_knob_centre_x(track.min.x, track.max.x, knob_x);
  const Rect knob{{x - 9.0f, y - 8.5f}, {x + 9.0f, y + 8.5f}};
  const bool dragged = slider.dragged;
  const bool active = slider.hovered || dragged;
  const Colour body = t.dark ? colour_lerp(t.raised, t.subtle, active ? 0.85f : 0.55f) : t.raised;
  const Colour outline = dragged          ? t.accent
                         : slider.hovered ? colour_linear_scaled(t.accent, 0.82f)
                                          : colour_lerp(body, t.border, 0.8f);
  const CornerRadius r3 = CornerRadius::same(3);
  const CornerRadiusF r3f = CornerRadiusF::from(r3);
  const runtime::Shadow shadow =
      t.dark ? runtime::Shadow{0, 1, 4, 0, Colour{0, 0, 0, 64}} : runtime::Shadow{0, 1, 3, 0, Colour{0, 0, 0, 13}};
  paint_control_drop_shadow(painter, knob, r3, shadow);
  painter.fill_rect(knob, r3f, body);
  const std::uint8_t well = t.dark ? 52 : 18;
  painter.fill_rect({{x - 3.5f, y - 7.0f}, {x + 3.5f, y + 7.0f}}, {2, 2, 2, 2}, Colour{0, 0, 0, well});
  // Equal channels are white in premultiplied form, so the dark theme gets light ridges and the
  // light theme faint black ones.
  const Colour ridge = t.dark ? Colour{26, 26, 26, 26} : Colour{0, 0, 0, 28};
  for (const float dx : {-5.0f, 5.0f}) {
    painter.line_segment({x + dx, knob.min.y + 3.0f}, {x + dx, knob.max.y - 3.0f}, Stroke{1.0f, ridge});
  }
  const std::uint8_t hl = t.dark ? 28 : 120;
  primitives::paint_inner_top_highlight(painter, knob, r3, Colour{hl, hl, hl, hl});
  // Stroked after the fills and the highlight so that they do not cover the outline.
  painter.stroke_rect(knob, r3f, Stroke{1.0f, outline}, StrokeKind::inside);
  Colour indicator;
  if (dragged) {
    indicator = t.accent;
  } else if (slider.hovered) {
    indicator = t.dark ? colour_lerp(t.accent, primitives::kOpaqueWhite, 0.35f) : t.accent;
  } else {
    indicator = t.dark ? primitives::premultiply(0xf5, 0xf8, 0xfc, 235) : t.text;
  }
  painter.line_segment({x, knob.min.y + 2.0f}, {x, knob.max.y - 2.0f}, Stroke{1.8f, indicator});
}

}  // namespace orvix_kit::components

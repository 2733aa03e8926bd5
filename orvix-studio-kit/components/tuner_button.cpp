/*
 * Turns a detected note into a caption and a tuning status, and paints them as a button with a
 * status dot. The reading is built once per call and serves both the accessibility description,
 * which gets the full text, and the painted label, which may be shortened to the room left.
 * Interaction is registered before the visibility check, so a button outside the clip area still
 * reports its state. A separate helper shows an icon button as disabled without disabling the
 * region around it.
 */
#include "orvix-studio-kit/components/tuner_button.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-kit/icons/icon.hpp"

namespace orvix_studio_kit::components {
namespace {

constexpr const char* kJoin = " \u00b7 ";
constexpr const char* kCentSign = "\u00a2";

}  // namespace

// A missing note wins over everything and reads "--" with status none. Otherwise a detail text
// replaces the cents, and cents that are absent or not finite leave the note alone. For example,
// note "G♯1" with 3.2 cents reads "G♯1 +3¢".
TunerReading tuner_reading(const TunerReadingInput& in) {
  TunerReading r;
  std::string reading;
  if (!in.note) {
    reading = "--";
  } else if (in.detail) {
    reading = *in.note + kJoin + *in.detail;
  } else if (in.has_cents && std::isfinite(in.cents)) {
    // A reading that rounds to zero prints "+0", never "-0".
    long whole = std::lround(in.cents);
    // A 64-bit long needs at most a sign, 19 digits and the terminator, 21 bytes.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%+ld", whole);
    reading = *in.note + " " + digits + kCentSign;
  } else {
    reading = *in.note;
  }
  if (in.note) {
    // The tolerance is inclusive and compared with the unrounded cents: 3.2 cents at a tolerance
    // of 3 prints "+3" but counts as out of tune. With tone 2, missing or NaN cents also count as
    // out of tune.
    const bool in_tune = in.tone == 1 || (in.tone == 2 && in.has_cents && std::abs(in.cents) <= in.tolerance);
    r.status = in_tune ? TunerStatus::in_tune : TunerStatus::out_of_tune;
  }
  r.text = in.label + kJoin + reading;
  r.reading = std::move(reading);
  return r;
}

// The label must be the one the reading was built with, since it replaces the label part of the
// full text.
std::string tuner_button_text(const TunerReading& reading, std::string_view label, float max_width, TextStyle style) {
  if (text_width(reading.text, style) <= max_width) return reading.text;
  // The label gives way first: the reading is what the button is for.
  const std::string tail = kJoin + reading.reading;
  const float room = max_width - text_width(tail, style);
  // A cut label is kept only if it has room for two ellipsis widths. With 100 units available, a
  // tail of 60 and an ellipsis of 8, the label gets 40; a tail of 90 leaves 10, less than 16, so
  // the reading stands alone without the separator.
  if (room >= 2.0f * text_width("\u2026", style)) {
    return truncate_text_to_width(label, room, style).text + tail;
  }
  return truncate_text_to_width(reading.reading, max_width, style).text;
}

namespace {

namespace kc = orvix_kit::components;
using orvix_kit::primitives::colour_lerp;
using orvix_kit::runtime::A11yRole;
using orvix_kit::runtime::CornerRadiusF;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Stroke;
using orvix_kit::runtime::StrokeKind;
using orvix_kit::runtime::Vec2;

}  // namespace

// Size 0 is resolved before the switch, and any value other than 1 or 3 then gets the medium
// metrics.
TunerButtonMetrics tuner_button_metrics(std::uint8_t size, bool comfortable) {
  if (size == 0) size = comfortable ? 2 : 1;
  switch (size) {
    case 1: return {12.0f, 24.0f};
    case 3: return {13.5f, 34.0f};
    default: return {13.0f, 28.0f};
  }
}

kc::ControlResponse tuner_button(orvix_kit::runtime::Region& region, Vec2 at, const TunerButtonView& view) {
  auto& ctx = region.ctx();
  const auto t = orvix_kit::theme::current_theme_tokens(region);
  const TunerButtonMetrics m = tuner_button_metrics(view.size, t.comfortable);
  const Rect rect{at, {at.x + view.width, at.y + m.height}};
  // The id depends only on the region, so two tuner buttons need regions with different ids.
  const auto id = orvix_kit::runtime::kit_id(region.id(), "tuner-button");
  const kc::ControlResponse r = kc::control_interact(region, id, rect, kc::kSenseClick | kc::kSenseFocusable);
  kc::widget_activated(region, r);
  const TunerReading reading = tuner_reading(view.reading);
  kc::describe_control(ctx, r, A11yRole::button, reading.text, view.active);
  const bool focus_shown = kc::shows_focus(ctx, r);
  const auto painter = region.painter();
  if (kc::rect_visible(painter, rect)) {
    // Keyboard focus drives the same highlight as the pointer.
    const float hover = orvix_kit::animation::animate_transition(
                            orvix_kit::animation::kEaseOutCubic, ctx, orvix_kit::runtime::kit_id(id, "tuner-hover"),
                            t.reduced_motion, false, 0.1f, ((r.hovered && r.enabled) || focus_shown) ? 1.0f : 0.0f)
                            .value;
    const Colour base = view.active ? colour_lerp(t.surface, t.accent, t.dark ? 0.22f : 0.14f) : t.background;
    const float cr = view.size == 3 ? 6.0f : 5.0f;
    const CornerRadiusF corner{cr, cr, cr, cr};
    painter.fill_rect(rect, corner, colour_lerp(base, t.subtle, hover * 0.65f));
    painter.stroke_rect(rect, corner, Stroke{1.0f, view.active ? t.accent : fade(t.border, t.dark ? 0.85f : 0.95f)},
                        StrokeKind::inside);
    const Colour dot = reading.status == TunerStatus::none      ? t.muted
                       : reading.status == TunerStatus::in_tune ? t.success
                                                                : t.warning;
    const Vec2 dot_at{rect.min.x + 11.0f, rect.centre().y};
    // The halo appears only with a detected note; without one just the small muted dot remains.
    if (view.reading.note) painter.fill_circle(dot_at, 5.0f, fade(dot, 0.24f));
    painter.fill_circle(dot_at, 3.0f, dot);
    float text_left = rect.min.x + 19.0f;
    if (view.icon != orvix_kit::icons::kNoIcon) {
      const float cy = rect.centre().y;
      orvix_kit::icons::paint_icon(view.icon, painter, {{text_left, cy - 6.0f}, {text_left + 12.0f, cy + 6.0f}},
                                   view.active ? t.accent_strong : t.muted);
      text_left = rect.min.x + 35.0f;
    }
    // The room ends 8 units before the right edge: a button 120 wide leaves 93 units, or 77 with
    // an icon. The floor of 16 keeps the width positive on very narrow buttons.
    const float text_room = std::max(rect.max.x - 8.0f - text_left, 16.0f);
    draw_text_fitted(painter, {text_left, rect.centre().y}, 0.0f, 0.5f,
                     tuner_button_text(reading, view.reading.label, text_room, {m.text_size}), text_room, {m.text_size},
                     (view.active || view.reading.note) ? t.text : t.muted);
    if (focus_shown) kc::paint_focus_ring(painter, rect, cr, t.accent);
  }
  if (r.hovered && r.enabled) ctx.set_cursor_icon(orvix_kit::runtime::CursorIcon::pointing_hand);
  if (view.tooltip) kc::attach_hover_text(region, r, *view.tooltip);
  return r;
}

kc::ControlResponse conditional_icon_button(orvix_kit::runtime::Region& region, bool enabled,
                                            const kc::IconButton& button) {
  // A region that is already disabled is used directly, so the disabled state is not applied a
  // second time. The child region below limits it to this one button.
  if (enabled || !kc::region_enabled(region)) return kc::icon_button_show(button, region);
  orvix_kit::runtime::Region disabled = kc::region_disabled_child(region, "conditional-icon-button");
  return kc::icon_button_show(button, disabled);
}

}  // namespace orvix_studio_kit::components

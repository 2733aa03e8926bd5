#include "orvix-studio-kit/components/tuner_button.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/text.hpp"

namespace orvix_studio_kit::components {
namespace {

constexpr const char* kJoin = " \u00b7 ";
constexpr const char* kCentSign = "\u00a2";

}  // namespace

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
    char digits[24];
    std::snprintf(digits, sizeof digits, "%+ld", whole);
    reading = *in.note + " " + digits + kCentSign;
  } else {
    reading = *in.note;
  }
  if (in.note) {
    const bool in_tune =
        in.tone == 1 || (in.tone == 2 && in.has_cents && std::abs(in.cents) <= in.tolerance);
    r.status = in_tune ? TunerStatus::in_tune : TunerStatus::out_of_tune;
  }
  r.text = in.label + kJoin + reading;
  return r;
}

namespace {

using orvix_kit::primitives::colour_lerp;
using orvix_kit::runtime::A11yNode;
using orvix_kit::runtime::A11yRole;
using orvix_kit::runtime::CornerRadiusF;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Stroke;
using orvix_kit::runtime::StrokeKind;
using orvix_kit::runtime::Vec2;

constexpr float kDisabledOpacity = 0.5f;

}  // namespace

TunerButtonMetrics tuner_button_metrics(std::uint8_t size, bool comfortable) {
  if (size == 0) size = comfortable ? 2 : 1;
  switch (size) {
    case 1: return {12.0f, 24.0f};
    case 3: return {13.5f, 34.0f};
    default: return {13.0f, 28.0f};
  }
}

KeyResponse tuner_button(const orvix_kit::runtime::Region& region, Vec2 at, const TunerButtonView& view) {
  auto& ctx = region.ctx();
  const auto t = orvix_kit::theme::current_theme_tokens(region);
  const TunerButtonMetrics m = tuner_button_metrics(view.size, t.comfortable);
  const Rect rect{at, {at.x + view.width, at.y + m.height}};
  const auto id = orvix_kit::runtime::kit_id(region.id(), "tuner-button");
  const KeyResponse r = key_interact(id, rect, true);
  const TunerReading reading = tuner_reading(view.reading);
  ctx.record_accessibility(A11yNode{id, A11yRole::button, reading.text, true, view.active, std::nullopt, rect});
  const auto painter = region.painter();
  const float hover = orvix_kit::animation::animate_transition(
                          1, ctx, orvix_kit::runtime::kit_id(id, "tuner-hover"), t.reduced_motion, false,
                          0.1f, (r.hovered || r.focused) ? 1.0f : 0.0f)
                          .value;
  const Colour base = view.active ? colour_lerp(t.surface, t.accent, t.dark ? 0.22f : 0.14f) : t.background;
  const float cr = view.size == 3 ? 6.0f : 5.0f;
  const CornerRadiusF corner{cr, cr, cr, cr};
  painter.fill_rect(rect, corner, colour_lerp(base, t.subtle, hover * 0.65f));
  painter.stroke_rect(rect, corner,
                      Stroke{1.0f, view.active ? t.accent : fade(t.border, t.dark ? 0.85f : 0.95f)},
                      StrokeKind::inside);
  const Colour dot = reading.status == TunerStatus::none      ? t.muted
                     : reading.status == TunerStatus::in_tune ? t.success
                                                              : t.warning;
  const Vec2 dot_at{rect.min.x + 11.0f, rect.centre().y};
  if (view.reading.note) painter.fill_circle(dot_at, 5.0f, fade(dot, 0.24f));
  painter.fill_circle(dot_at, 3.0f, dot);
  const float text_left = rect.min.x + 19.0f;  // no icon until the kit's icons arrive
  const TextStyle style{m.text_size};
  const CutText cut = truncate_text_to_width(reading.text, std::max(rect.max.x - 8.0f - text_left, 16.0f), style);
  draw_text(painter, {text_left, rect.centre().y}, 0.0f, 0.5f, cut.text, style,
            (view.active || view.reading.note) ? t.text : t.muted);
  if (r.focused) {
    painter.stroke_rect(rect.expanded(-0.75f), corner, Stroke{1.5f, t.accent}, StrokeKind::inside);
  }
  if (r.hovered) ctx.set_cursor_icon(orvix_kit::runtime::CursorIcon::pointing_hand);
  return r;
}

KeyResponse conditional_icon_button(const orvix_kit::runtime::Region& region, bool enabled, Rect rect,
                                    std::string_view label) {
  const auto t = orvix_kit::theme::current_theme_tokens(region);
  const auto id = orvix_kit::runtime::kit_id(region.id(), label);
  const KeyResponse r = key_interact(id, rect, enabled);
  region.ctx().record_accessibility(A11yNode{id, A11yRole::button, std::string(label), enabled, std::nullopt,
                                             std::nullopt, rect});
  const auto painter = enabled ? region.painter() : region.painter().with_opacity(kDisabledOpacity);
  painter.fill_rect(rect, {5, 5, 5, 5}, r.hovered ? t.subtle : t.raised);
  painter.stroke_rect(rect, {5, 5, 5, 5}, Stroke{1.0f, t.border}, StrokeKind::inside);
  draw_text(painter, rect.centre(), 0.5f, 0.5f, label, {12.0f}, t.text);
  return r;
}

}  // namespace orvix_studio_kit::components

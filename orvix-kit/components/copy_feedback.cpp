/*
 * Keeps the time of the last copy under the button's id and derives from it both whether the
 * confirmation shows and how far the ring has run. Drawing reads that time first and writes it
 * only after a click, so label, icon and ring change from the pass after the click. Nothing is
 * cleared when the time is over: the start just becomes too old, and a new click overwrites it.
 */
#include "orvix-kit/components/copy_feedback.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {
namespace {

std::optional<double> elapsed(const runtime::KitContext& ctx, runtime::KitId id) {
  const auto start = ctx.memory().load<double>(runtime::keys::copy_feedback_start(id));
  if (!start) return std::nullopt;
  return ctx.input_time_now() - *start;
}

}  // namespace

void copy_feedback_start(runtime::KitContext& ctx, runtime::KitId id) {
  const double now = ctx.input_time_now();
  ctx.memory().store(runtime::keys::copy_feedback_start(id), std::isfinite(now) ? now : 0.0);
  ctx.request_repaint();
}

bool copy_feedback_active(runtime::KitContext& ctx, runtime::KitId id) {
  const std::optional<double> t = elapsed(ctx, id);
  // The negated range check also turns away a NaN and a start later than now.
  if (!t || !(*t >= 0.0 && *t < kCopyFeedbackS)) return false;
  // Come back when the label is due to return.
  ctx.request_repaint_after(kCopyFeedbackS - *t);
  return true;
}

std::optional<float> copy_feedback_progress(runtime::KitContext& ctx, runtime::KitId id) {
  if (theme::theme_tokens_for(ctx).reduced_motion) return std::nullopt;
  const std::optional<double> t = elapsed(ctx, id);
  if (!t || !(*t >= 0.0 && *t < kCopyRingS)) return std::nullopt;
  // The ring moves on every frame, so it asks for the next one at once instead of after a delay.
  ctx.request_repaint();
  return static_cast<float>(*t / kCopyRingS);
}

// Eases out, fast at first and slow at the end. At p = 0.5, e is 0.75, so the ring has grown by
// 7.5 and its alpha is 35, down from 140.
CopyRing copy_ring_at(float p) {
  const float e = 1.0f - (1.0f - p) * (1.0f - p);
  return {10.0f * e, static_cast<std::uint8_t>(std::clamp(std::round((1.0f - e) * 140.0f), 0.0f, 255.0f))};
}

namespace {

// Both the measured width and the drawn button come from here, so a caller's layout matches what
// is painted.
KitButton copy_button(bool active, const i18n::DialogTexts& texts, std::string_view label) {
  KitButton b =
      overlay_kit_button(active ? texts[6] : label, ButtonVariant::quiet, SizeVariant::small, active ? 131 : 79);
  b.selected = active;
  return b;
}

}  // namespace

float copy_button_width(runtime::Region& region, runtime::KitId id, const i18n::DialogTexts& texts,
                        std::string_view label) {
  return overlay_button_width(region, copy_button(copy_feedback_active(region.ctx(), id), texts, label));
}

bool copy_button_with_feedback(runtime::Region& region, runtime::KitId id, const i18n::DialogTexts& texts,
                               std::string_view label, std::string_view text) {
  runtime::KitContext& ctx = region.ctx();
  const bool active = copy_feedback_active(ctx, id);
  Region place(ctx, id, region.rect(), region.style_ptr(), &region);
  const ControlResponse r = button_show(copy_button(active, texts, label), place);
  if (const std::optional<float> p = copy_feedback_progress(ctx, id)) {
    const CopyRing ring = copy_ring_at(*p);
    const theme::ThemeTokens t = theme::current_theme_tokens(region);
    const primitives::Colour c = primitives::colour_scaled(t.success, static_cast<float>(ring.alpha) / 255.0f);
    region.painter().stroke_rect(r.rect.expanded(ring.grow), runtime::CornerRadiusF{8, 8, 8, 8},
                                 runtime::Stroke{1.5f, c}, runtime::StrokeKind::centred);
  }
  if (!r.clicked) return false;
  ctx.copy_text(std::string(text));
  copy_feedback_start(ctx, id);
  return true;
}

}  // namespace orvix_kit::components

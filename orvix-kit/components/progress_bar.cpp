/*
 * Lays out, animates and paints a progress bar in one pass, with the arithmetic for text, span and
 * fill kept in functions that need no region. progress_bar_show places the optional header,
 * registers the track for hover and accessibility, advances the animations, and turns the
 * resulting span into a fill rectangle. Animation state is kept under ids derived from the bar's
 * id, so two bars in one region need different salts.
 */
#include "orvix-kit/components/progress_bar.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/animation/cycle.hpp"
#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/runtime/language_memory.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadiusF;

namespace {

float finite_unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

CornerRadiusF pill(float r) { return {r, r, r, r}; }

float clamped_radius(float r) { return std::isfinite(r) ? std::clamp(std::round(r), 0.0f, 255.0f) : 0.0f; }

}  // namespace

Colour progress_tone_colour(const ThemeTokens& t, std::uint8_t tone) {
  switch (tone) {
    case 1: return t.accent;
    case 2: return t.success;
    case 3: return t.warning;
    case 4: return t.danger;
    default: return t.muted;
  }
}

// Rounds halves up, so 0.125 gives 13. Fractions above 1 are not held to 100 here: 1.5 gives 150
// while the fill stops at the full track. Positive infinity gives the largest value; NaN and
// negative input give 0.
std::uint32_t progress_percent(float fraction) {
  const double p = std::round(static_cast<double>(fraction) * 100.0);
  if (!std::isfinite(p)) return p > 0.0 ? UINT32_MAX : 0;
  return static_cast<std::uint32_t>(std::clamp(p, 0.0, 4294967295.0));
}

std::string progress_right_text(const ProgressBar& bar, i18n::CatalogLanguage language) {
  // A value text wins even on a busy bar, and an empty one suppresses the percentage.
  if (bar.value_text) return *bar.value_text;
  if (!bar.show_percent || bar.busy) return {};
  return i18n::format_percent_localized(language, progress_percent(bar.fraction));
}

ProgressSpan progress_determinate_span(float drawn) { return {0.0f, finite_unit(drawn)}; }

ProgressSpan progress_busy_span(float phase, bool still) {
  // The band starts wholly left of the track and ends wholly right of it: phase 0 gives [0, 0],
  // 0.5 gives [0.35, 0.65] and 1 gives [1, 1]. Clipping to the track makes it grow in and shrink
  // out.
  const float x = still ? 0.35f : 1.3f * phase - 0.3f;
  return {std::max(0.0f, x), std::min(1.0f, x + 0.3f)};
}

std::optional<Rect> progress_fill_rect(Rect bar, ProgressSpan span, bool determinate) {
  const float w = bar.width();
  float fw = std::max(0.0f, span.end - span.start) * w;
  // Written as a negation so that a NaN width also yields no fill.
  if (!(fw > 0.5f)) return std::nullopt;
  // On a 200 by 6 track, 1% is 2 points and is widened to 6, enough for both round ends. A busy
  // band is left alone, since widening it at the right end would push it past the track.
  if (determinate) fw = std::max(fw, std::min(w, bar.height()));
  const float x0 = bar.min.x + span.start * w;
  return Rect{{x0, bar.min.y}, {x0 + fw, bar.max.y}};
}

ControlResponse progress_bar_show(const ProgressBar& bar, Region& outer) {
  Region region = outer.child("orvix-progress");
  KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const KitId id = runtime::kit_id(outer.id(), bar.id_salt);
  const bool enabled = region_enabled(region);
  const runtime::KitPainter p = region.painter();
  const float width = std::max(region.rect().width(), 32.0f);
  const float height = std::isfinite(bar.bar_height) ? std::max(bar.bar_height, 0.0f) : 0.0f;
  Vec2 cursor = region.rect().min;

  runtime::KitLanguageMemory language(ctx);
  const std::string right = progress_right_text(bar, i18n::active_language_get(language));
  const bool has_label = bar.label && !bar.label->empty();
  if (has_label || !right.empty()) {
    const Rect row = runtime::rect_from_size(cursor, {width, kProgressHeaderHeight});
    control_interact(region, runtime::kit_id(id, "header"), row, kSenseHover);
    if (rect_visible(p, row)) {
      const float cy = row.centre().y;
      float reserved = 0.0f;
      if (!right.empty()) {
        const float rw = text_width(right, 11.5f);
        paint_text(p, {row.max.x - rw, cy - 11.5f * 0.5f}, 11.5f, t.muted, right);
        reserved = rw + 8.0f;
      }
      if (has_label) {
        // The label gets what the right-hand text and its 8-point gap leave: 200 points less 30
        // and 8 is 162, and at least 16 on a crowded row.
        const std::string shown = fit_text_to_width(*bar.label, 12.0f, std::max(width - reserved, 16.0f));
        paint_text(p, {row.min.x, cy - 6.0f}, 12.0f, t.text, shown);
      }
    }
    cursor.y = row.max.y + kProgressHeaderGap;
  }

  const Rect track = runtime::rect_from_size(cursor, {width, height});
  ControlResponse r = control_interact(region, id, track, kSenseHover);
  // Accessibility gets the requested fraction rather than the eased one, and no value while busy.
  describe_control(ctx, r, runtime::A11yRole::progress_indicator, bar.label.value_or(std::string{}), std::nullopt,
                   bar.busy ? std::nullopt : std::optional<double>(progress_percent(bar.fraction)));
  // Widened to the whole block only after the track's own rectangle has served for interaction.
  r.rect = {region.rect().min, {region.rect().min.x + width, track.max.y}};

  const float target = finite_unit(bar.fraction);
  const float drawn = bar.busy ? 0.0f
                               : animation::animate_transition(animation::kLinear, ctx, runtime::kit_id(id, "fill"),
                                                               t.reduced_motion, false, 0.14f, target)
                                     .value;
  // The animations are advanced before the visibility check below, so a bar scrolled out of view
  // keeps its state current.
  const float phase =
      animation::animate_cycle(ctx, runtime::kit_id(id, "busy"), 1.2f, bar.busy && enabled, t.reduced_motion);
  const ProgressSpan span =
      bar.busy ? progress_busy_span(phase, !enabled || t.reduced_motion) : progress_determinate_span(drawn);
  const std::optional<Rect> fill = progress_fill_rect(track, span, !bar.busy);
  const float fw = fill ? fill->width() : 0.0f;
  // The sheen runs only while the drawn fraction is still catching up, and on a fill wide enough
  // to show the band.
  const bool sheen = !bar.busy && !t.reduced_motion && enabled && drawn >= 0.01f && drawn < 0.995f &&
                     std::fabs(drawn - target) > 0.002f && fw > 14.0f;
  const float sheen_phase = animation::animate_cycle(ctx, runtime::kit_id(id, "sheen"), 1.35f, sheen, t.reduced_motion);
  if (!rect_visible(p, track)) return r;

  const float radius = clamped_radius(height * 0.5f);
  p.fill_rect(track, pill(radius), colour_lerp(t.surface, t.border, t.dark ? 0.42f : 0.48f));
  if (!fill) return r;
  const Colour tone = progress_tone_colour(t, bar.tone);
  if (height >= 5.0f) {
    p.fill_rect(fill->expanded(1.5f), pill(clamped_radius(radius + 1.5f)), colour_linear_scaled(tone, 0.18f));
  }
  p.fill_rect(*fill, pill(radius), tone);
  if (sheen) {
    ClipScope clip(p, *fill);
    const float b = std::min(72.0f, std::max(16.0f, 0.34f * fw));
    // The band travels from just left of the fill to its right end: a 100-point fill has a
    // 34-point band moving from -34 to 100. The clip hides what lies outside the fill.
    const float bx = (fill->min.x - b) + (fw + b) * sheen_phase;
    const std::uint8_t a = t.dark ? 64 : 96;
    p.fill_rect({{bx, fill->min.y}, {bx + b, fill->max.y}}, pill(radius), Colour{a, a, a, a});
    const float hx = std::max(fill->min.x, fill->max.x - 4.0f);
    p.fill_rect({{hx, fill->min.y}, {hx + std::min(fw, 4.0f), fill->max.y}}, pill(radius), Colour{90, 90, 90, 90});
  }
  return r;
}

}  // namespace orvix_kit::components

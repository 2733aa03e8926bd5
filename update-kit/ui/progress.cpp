#include "update-kit/ui/progress.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/animation/cycle.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace update_kit::ui {

namespace rt = orvix_kit::runtime;
namespace oc = orvix_kit::components;

namespace {

constexpr float kHeaderHeight = 16.0f;
constexpr float kHeaderGap = 5.0f;

float unit_fraction(float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f; }

orvix_kit::primitives::Colour kind_colour(const orvix_kit::theme::ThemeTokens& t, std::uint8_t kind) {
  switch (kind) {
    case 1: return t.accent;
    case 2: return t.success;
    case 3: return t.warning;
    case 4: return t.danger;
    default: return t.muted;
  }
}

}  // namespace

ProgressBarSpec progress_bar_spec_new(std::string_view id_text, float fraction) {
  ProgressBarSpec s;
  s.id = rt::kit_id(id_text);  // never 0
  s.fraction = unit_fraction(fraction);
  return s;
}

float progress_block_show(rt::Region& region, const ProgressBarSpec& bar) {
  rt::KitContext& ctx = region.ctx();
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const rt::Rect area = region.rect();
  const float width = std::max(area.width(), 1.0f);
  const rt::KitPainter p = region.painter();
  float y = area.min.y;
  if (bar.label || bar.caption) {
    const float cy = y + kHeaderHeight * 0.5f;
    if (bar.caption) {
      const float cw = oc::text_width(*bar.caption, 11.5f);
      oc::paint_text(p, {area.max.x - cw, cy - 11.5f * 0.5f}, 11.5f, t.muted, *bar.caption);
    }
    if (bar.label) oc::paint_text(p, {area.min.x, cy - 6.0f}, 12.0f, t.text, *bar.label);
    y += kHeaderHeight + kHeaderGap;
  }
  const float h = std::max(bar.height, 1.0f);
  const rt::Rect track{{area.min.x, y}, {area.min.x + width, y + h}};
  const float fraction = unit_fraction(bar.fraction);
  oc::ControlResponse r = oc::control_interact(region, rt::kit_id(region.id(), bar.id), track, oc::kSenseHover);
  oc::describe_control(ctx, r, rt::A11yRole::progress_indicator, bar.label.value_or(std::string{}), std::nullopt,
                       bar.indeterminate ? std::nullopt : std::optional<double>(std::round(fraction * 100.0f)));
  const float radius = h * 0.5f;
  const rt::CornerRadiusF pill{radius, radius, radius, radius};
  p.fill_rect(track, pill, orvix_kit::primitives::colour_lerp(t.surface, t.border, 0.8f));
  float start = 0.0f;
  float end = fraction;
  if (bar.indeterminate) {
    const float phase =
        orvix_kit::animation::animate_cycle(ctx, rt::kit_id(bar.id, "busy"), 1.2f, true, t.reduced_motion);
    start = t.reduced_motion ? 0.35f : -0.3f + 1.3f * phase;
    end = t.reduced_motion ? 0.65f : start + 0.3f;
    start = std::max(start, 0.0f);
    end = std::min(end, 1.0f);
  }
  if ((end - start) * width > 0.5f) {
    const float x0 = track.min.x + start * width;
    const float x1 = std::max(track.min.x + end * width, x0 + std::min(width, h));
    p.fill_rect({{x0, track.min.y}, {std::min(x1, track.max.x), track.max.y}}, pill, kind_colour(t, bar.kind));
  }
  return track.max.y - area.min.y;
}

}  // namespace update_kit::ui

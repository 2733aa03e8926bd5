#include "orvix-kit/dialogs/motion/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::dialogs::motion {
namespace {

float ease_out_cubic_over(float t, float duration) {
  const float u = 1.0f - std::clamp(t / duration, 0.0f, 1.0f);
  return 1.0f - u * u * u;
}

template <class Record>
double timeline_start(KitContext& ctx, KitId key, double now) {
  const std::uint64_t frame = ctx.pass_number();
  double start = now;
  if (auto rec = ctx.memory().load<Record>(key)) {
    const std::uint64_t next =
        rec->last_frame == std::numeric_limits<std::uint64_t>::max() ? rec->last_frame : rec->last_frame + 1;
    if (next >= frame) start = rec->start;
  }
  ctx.memory().store(key, Record{start, frame});
  return start;
}

}  // namespace

double motion_clock(const KitContext& ctx) {
  const double now = ctx.input_time_now();
  return std::isfinite(now) && now > 0.0 ? now : 0.0;
}

bool motion_reduced(const KitContext& ctx) { return theme::theme_tokens_for(ctx).reduced_motion; }

ModalMotion modal_enter_at(float t) {
  ModalMotion m;
  m.scrim_opacity = ease_out_cubic_over(t, 0.17f);
  m.surface_opacity = ease_out_cubic_over(t, 0.13f);
  const float u = 8.0f * std::clamp(t / 0.22f, 0.0f, 1.0f);
  m.spring = std::clamp((1.0f - std::exp(-u) * (1.0f + u)) / 0.99698085f, 0.0f, 1.0f);
  m.slide = (1.0f - m.spring) * kSlidePoints;
  return m;
}

EntranceMotion sheet_entrance_at(float t) {
  EntranceMotion m;
  m.elapsed = t;
  m.scrim_opacity = ease_out_cubic_over(t, 0.17f);
  m.surface_opacity = ease_out_cubic_over(t, 0.13f);
  const float g = std::clamp(t / 0.23f, 0.0f, 1.0f);
  if (g <= 0.0f) {
    m.spring = 0.0f;
  } else if (g >= 1.0f) {
    m.spring = 1.0f;
  } else {
    m.spring = std::clamp((1.0f - std::exp(-7.5f * g) * (1.0f + 7.5f * g)) / 0.9952988f, 0.0f, 1.0f);
  }
  m.slide = (1.0f - m.spring) * kSlidePoints;
  m.settled = false;
  return m;
}

ModalMotion modal_enter_motion(KitContext& ctx, KitId id, bool skip) {
  if (skip || motion_reduced(ctx)) return ModalMotion{};
  const double now = motion_clock(ctx);
  const double t = std::max(now - timeline_start<ModalEnterStart>(ctx, runtime::keys::modal_enter(id), now), 0.0);
  if (t < kModalEnterS) ctx.request_repaint();
  return modal_enter_at(static_cast<float>(t));
}

EntranceMotion dialog_entrance_motion(KitContext& ctx, KitId id, bool skip) {
  if (skip || motion_reduced(ctx)) return EntranceMotion{};
  const double now = motion_clock(ctx);
  const double t = std::max(now - timeline_start<SheetEntranceStart>(ctx, runtime::keys::sheet_entrance(id), now), 0.0);
  if (t < kSheetRepaintS) ctx.request_repaint();
  return sheet_entrance_at(static_cast<float>(t));
}

}  // namespace orvix_kit::dialogs::motion

#include "orvix-kit/dialogs/motion/effects.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orvix-kit/dialogs/motion/timeline.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::dialogs::motion {
namespace {

// One exponential step towards the target, snapping within `snap`.
template <class Record>
float approach(KitContext& ctx, KitId key, float target, float speed, double max_dt, float snap) {
  const double now = motion_clock(ctx);
  const Record rec = ctx.memory().load_or<Record>(key, Record{now, target});
  const double dt = std::min(std::max(now - rec.time, 0.0), max_dt);
  float value = rec.value + (target - rec.value) * (1.0f - std::exp(-speed * static_cast<float>(dt)));
  if (std::fabs(target - value) < snap) value = target;
  ctx.memory().store(key, Record{now, value});
  if (std::fabs(target - value) >= snap) ctx.request_repaint();
  return value;
}

}  // namespace

float dialog_smooth_value(KitContext& ctx, KitId id, float target, float rate) {
  if (!std::isfinite(target)) target = 0.0f;
  if (motion_reduced(ctx)) return target;
  const float speed = rate >= 1.0f ? rate : 1.0f;  // NaN fails the comparison too
  return approach<SmoothRecord>(ctx, runtime::keys::smooth_value(id), target, speed, 0.1, 0.0015f);
}

float dialog_hover_value(KitContext& ctx, KitId id, bool hovered) {
  const float target = hovered ? 1.0f : 0.0f;
  if (motion_reduced(ctx)) return target;
  return approach<HoverRecord>(ctx, runtime::keys::hover_value(id), target, hovered ? 18.0f : 13.0f, 0.08, 0.004f);
}

void dialog_shake_start(KitContext& ctx, KitId shake_id) {
  const double now = ctx.input_time_now();
  ctx.memory().store(runtime::keys::shake_start(shake_id), std::isfinite(now) ? now : 0.0);
  ctx.request_repaint();
}

float shake_offset_at(double t) {
  t = std::max(t, 0.0);
  if (t >= kShakeS) return 0.0f;
  return static_cast<float>(7.5 * std::exp(-8.5 * t) * std::sin(2.0 * std::numbers::pi * 4.5 * t));
}

float dialog_shake_offset(KitContext& ctx, KitId shake_id) {
  if (motion_reduced(ctx)) return 0.0f;
  const auto start = ctx.memory().load<double>(runtime::keys::shake_start(shake_id));
  if (!start) return 0.0f;
  const double t = std::max(ctx.input_time_now() - *start, 0.0);
  if (t >= kShakeS) return 0.0f;
  ctx.request_repaint();
  return shake_offset_at(t);
}

}  // namespace orvix_kit::dialogs::motion

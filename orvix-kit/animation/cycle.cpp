#include "orvix-kit/animation/cycle.hpp"

#include <cmath>

#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::animation {

float animate_cycle(runtime::KitContext& ctx, runtime::KitId widget, float period_s, bool active, bool reduced_motion) {
  const runtime::KitId key = runtime::keys::cycle(widget);
  if (!active || reduced_motion || !std::isfinite(period_s) || period_s <= 0.0f) {
    ctx.memory().remove<double>(key);
    return 0.0f;
  }
  const double now = ctx.input_time_now();
  if (!std::isfinite(now)) return 0.0f;
  double start = ctx.memory().load_or(key, now);
  if (start > now) start = now;
  ctx.memory().store(key, start);
  // Thirty steps a second keep a cycle smooth to the eye at half the
  // frames a display-rate loop would draw.
  ctx.request_repaint_after(1.0 / 30.0);
  const double period = period_s;
  double r = std::fmod(now - start, period);
  if (r < 0.0) r += period;
  return static_cast<float>(r / period);
}

}  // namespace orvix_kit::animation

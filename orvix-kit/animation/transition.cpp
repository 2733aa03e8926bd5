#include "orvix-kit/animation/transition.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::animation {

float easing_apply(std::uint8_t easing, float t) {
  t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
  switch (easing) {
    case kLinear: return t;
    case kEaseOutCubic: {
      const float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    default: return t * t * (3.0f - 2.0f * t);
  }
}

TransitionValue transition_evaluate(const TransitionState& s, double now_s) {
  float d = s.duration_s;
  if (s.scale_by_distance) d *= std::min(std::fabs(s.target - s.from), 1.0f);
  if (s.target == s.from || d == 0.0f) return {s.target, false};
  const double t = std::clamp((now_s - s.start_s) / static_cast<double>(d), 0.0, 1.0);
  if (t >= 1.0 - std::ldexp(1.0, -25)) return {s.target, false};
  const float e = easing_apply(s.easing, static_cast<float>(t));
  return {s.target * e + s.from * (1.0f - e), true};
}

TransitionValue animate_transition(std::uint8_t easing, KitContext& ctx, KitId widget, bool instant,
                                   bool scale_by_distance, float duration_s, float target) {
  if (!std::isfinite(duration_s) || duration_s < 0.0f) duration_s = 0.0f;
  if (!std::isfinite(target)) target = 0.0f;
  double now = ctx.input_time_now();
  if (!std::isfinite(now)) now = 0.0;

  const KitId key = runtime::keys::transition(widget);
  const std::optional<TransitionState> stored = ctx.memory().load<TransitionState>(key);
  const TransitionState jump{now, target, target, duration_s, easing, scale_by_distance};
  TransitionState next;
  // Jump when there is no motion to show, the clock went back, or this is
  // the first call (which shows the target at once).
  if (duration_s == 0.0f || instant || !stored || stored->start_s > now) {
    next = jump;
  } else if (stored->target == target && stored->duration_s == duration_s && stored->easing == easing &&
             stored->scale_by_distance == scale_by_distance) {
    next = *stored;
  } else {
    next = TransitionState{now, transition_evaluate(*stored, now).value, target, duration_s, easing, scale_by_distance};
  }
  const TransitionValue out = transition_evaluate(next, now);
  ctx.memory().store(key, next);
  if (out.animating) ctx.request_repaint();
  return out;
}

float scroll_animation_duration(const runtime::ScrollAnimation& style, float distance) {
  const float d = std::isfinite(distance) ? std::fabs(distance) : 0.0f;
  const float at_speed = style.points_per_second > 0.0f ? d / style.points_per_second : style.max_duration_s;
  const float lo = std::max(style.min_duration_s, 0.0f);
  const float hi = std::max(style.max_duration_s, lo);
  return std::clamp(std::isfinite(at_speed) ? at_speed : hi, lo, hi);
}

}  // namespace orvix_kit::animation

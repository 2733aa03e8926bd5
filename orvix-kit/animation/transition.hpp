#pragma once
// Value transitions: a remembered value moving towards a target over a
// duration with an easing curve, on the kit's frame clock. The state lives in
// kit memory under the widget id + "orvix-transition"; a retargeted
// transition continues from where it is. While a value moves the context is
// asked for an immediate repaint; a settled one asks for nothing.
#include <cstdint>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/style.hpp"

namespace orvix_kit::animation {

using runtime::KitContext;
using runtime::KitId;

enum Easing : std::uint8_t { kLinear = 0, kEaseOutCubic = 1, kSmoothstep = 2 };

struct TransitionState {
  double start_s = 0.0;
  float from = 0.0f;
  float target = 0.0f;
  float duration_s = 0.0f;
  std::uint8_t easing = kLinear;
  bool scale_by_distance = false;
  friend constexpr bool operator==(const TransitionState&, const TransitionState&) = default;
};

struct TransitionValue {
  float value = 0.0f;
  bool animating = false;
};

// t clamped to 0..1 (not finite: 0), then eased; unknown easings behave as
// smoothstep.
float easing_apply(std::uint8_t easing, float t);
TransitionValue transition_evaluate(const TransitionState& state, double now_s);

// instant: jump to the target (callers pass the theme's reduced motion).
TransitionValue animate_transition(std::uint8_t easing, KitContext& ctx, KitId widget, bool instant,
                                   bool scale_by_distance, float duration_s, float target);

// How long a programmatic scroll over `distance` points takes under the
// style's scroll animation: distance ÷ speed within the style's duration
// range (0 under reduced motion, whose speed is infinite).
float scroll_animation_duration(const runtime::ScrollAnimation& style, float distance);

}  // namespace orvix_kit::animation

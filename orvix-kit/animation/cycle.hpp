#pragma once
// Looping phases for spinners and pulses: the start time lives in kit memory
// under the widget id + "orvix-cycle" while the cycle runs and is removed
// when it stops, so the next start begins at phase 0. A running cycle asks
// for a repaint 16 ms ahead.
#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::animation {

// Phase in [0, 1); 0 when inactive, with reduced motion, or for a period
// that is not a positive finite number.
float animate_cycle(runtime::KitContext& ctx, runtime::KitId widget, float period_s, bool active, bool reduced_motion);

}  // namespace orvix_kit::animation

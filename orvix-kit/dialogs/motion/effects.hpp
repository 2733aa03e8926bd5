#pragma once
// Smoothed values, hover highlights and the sideways shake of a sheet, each
// one call per frame on the kit clock with its record in kit memory; a
// repaint is asked for only while something moves. With reduced motion they
// return their final values and touch no memory.
#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::dialogs::motion {

using runtime::KitContext;
using runtime::KitId;

// (time, value) of a smoothed or hover value.
struct SmoothRecord {
  double time = 0.0;
  float value = 0.0f;
};
struct HoverRecord {
  double time = 0.0;
  float value = 0.0f;
};

inline constexpr double kShakeS = 0.32;

float dialog_smooth_value(KitContext& ctx, KitId id, float target, float rate);
float dialog_hover_value(KitContext& ctx, KitId id, bool hovered);
void dialog_shake_start(KitContext& ctx, KitId shake_id);
float dialog_shake_offset(KitContext& ctx, KitId shake_id);
// The shake curve at t seconds after the start (0 outside 0 ≤ t < 0.32).
float shake_offset_at(double t);

}  // namespace orvix_kit::dialogs::motion

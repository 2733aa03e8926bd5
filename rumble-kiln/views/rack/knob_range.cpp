/*
 * Does a knob's range arithmetic in double and hands results back as f32. The ends are kept in
 * both precisions, so a value that reaches an end is returned as the caller's own f32 end and not
 * as a rounded sum.
 */
#include "rumble-kiln/views/rack/knob_range.hpp"

#include <algorithm>
#include <cmath>

namespace rumble_kiln::views::rack {

// Written as !(lo <= hi) so that a NaN end is turned down together with reversed ends; equal ends
// pass and give a zero span.
std::optional<KnobRange> knob_range_make(float min, float max) {
  const double lo = min;
  const double hi = max;
  const double span = hi - lo;
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(span)) return std::nullopt;
  return KnobRange{lo, hi, span, min, max};
}

double knob_range_clamp(const KnobRange& range, double value) {
  // std::clamp would return a NaN unchanged, since both of its comparisons are false.
  if (std::isnan(value)) return range.min;
  return std::clamp(value, range.min, range.max);
}

float knob_range_normalize(const KnobRange& range, double value) {
  if (range.span == 0.0) return 0.0f;
  const double t = (knob_range_clamp(range, value) - range.min) / range.span;
  return static_cast<float>(std::clamp(t, 0.0, 1.0));
}

std::optional<float> knob_range_from_normalized(const KnobRange& range, double t) {
  if (!std::isfinite(t)) return std::nullopt;
  if (t <= 0.0) return range.min_f;
  if (t >= 1.0) return range.max_f;
  const float v = static_cast<float>(t * range.span + range.min);
  if (!std::isfinite(v)) return std::nullopt;
  if (v < range.min_f) return range.min_f;
  if (v > range.max_f) return range.max_f;
  return v;
}

KnobStep knob_range_step(const KnobRange& range, float value, double delta) {
  if (!std::isfinite(delta) || delta == 0.0 || range.span == 0.0) return {false, value};
  // With -24..12, value 0 and delta 0.05 this is 0 + 0.05 × 36 = 1.8. A step up from max still
  // reports changed, with max as the value.
  const double s = knob_range_clamp(range, value) + delta * range.span;
  if (s <= range.min) return {true, range.min_f};
  if (s >= range.max) return {true, range.max_f};
  const float v = static_cast<float>(s);
  if (v < range.min_f) return {true, range.min_f};
  if (v > range.max_f) return {true, range.max_f};
  return {true, v};
}

}  // namespace rumble_kiln::views::rack

#pragma once
// The value knob's range arithmetic: a checked range and the clamp,
// normalize, from-normalized and step operations the knob and its tests
// share. Pure functions; a range is only built from finite bounds with a
// finite span.
#include <optional>

namespace rumble_kiln::views::rack {

struct KnobRange {
  double min = 0.0;
  double max = 0.0;
  double span = 0.0;
  float min_f = 0.0f;
  float max_f = 0.0f;
};

// The range, or none unless min <= max and min, max and max - min are finite.
std::optional<KnobRange> knob_range_make(float min, float max);

// The value clamped to [min, max]; a NaN value gives min.
double knob_range_clamp(const KnobRange& range, double value);
// 0 for a zero span; else the clamped value's position, 0..1.
float knob_range_normalize(const KnobRange& range, double value);
// None for a non-finite t; t <= 0 gives min, t >= 1 max; otherwise the value
// rounded to f32 and kept inside the range.
std::optional<float> knob_range_from_normalized(const KnobRange& range, double t);

struct KnobStep {
  bool changed = false;
  float value = 0.0f;
};
// Moves the value by delta × span. Nothing changes unless delta is finite and
// non-zero and the span is not zero; a step that rounds out of the range
// lands on its end.
KnobStep knob_range_step(const KnobRange& range, float value, double delta);

}  // namespace rumble_kiln::views::rack

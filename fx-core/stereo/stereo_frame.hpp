#pragma once
// What the per-frame stereo processors share: the frame they return, the
// sample rate they run at and their time-constant coefficients. StereoFrame
// is the one left/right pair of the code base: processors, graph nodes, the
// output stage and the engine's capture ring all pass it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace fx_core::stereo {

struct StereoFrame {
  float left;
  float right;
};

// Runs `frame(left, right)` -> StereoFrame over a block in place.
// Frames: min(left.size(), right.size()).
template <class Frame>
inline void process_frames(std::span<float> left, std::span<float> right, Frame&& frame) {
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    const StereoFrame out = frame(left[i], right[i]);
    left[i] = out.left;
    right[i] = out.right;
  }
}

// Clamped to 8000..384000 Hz, and 48000 Hz when the given rate is not finite.
inline float processor_rate_hz(float sample_rate_hz) {
  if (!std::isfinite(sample_rate_hz)) return 48000.0f;
  return std::clamp(sample_rate_hz, 8000.0f, 384000.0f);
}

// Per-sample one-pole coefficient of a time constant: 1 - exp(-1000 / (ms x
// rate)); the _f32 form is rounded to single precision.
inline double time_coefficient(double ms, double sample_rate_hz) {
  return 1.0 - std::exp(-1000.0 / (ms * sample_rate_hz));
}
inline double time_coefficient_f32(double ms, double sample_rate_hz) {
  return static_cast<float>(time_coefficient(ms, sample_rate_hz));
}

}  // namespace fx_core::stereo

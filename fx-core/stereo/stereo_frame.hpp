#pragma once
// What the per-frame stereo processors share: the frame they return, the
// sample rate they run at and their time-constant coefficients. StereoFrame
// is the one left/right pair of the code base: processors, graph nodes, the
// output stage and the engine's capture ring all pass it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "fx-core/dsp_math.hpp"

namespace fx_core::stereo {

struct StereoFrame {
  float left;
  float right;

  friend constexpr bool operator==(const StereoFrame&, const StereoFrame&) = default;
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

using fx_core::processor_rate_hz;
using fx_core::time_coefficient;
using fx_core::time_coefficient_f32;

}  // namespace fx_core::stereo

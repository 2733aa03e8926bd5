#pragma once
// What the per-frame stereo processors share: the frame they return and the
// sample rate they run at.
#include <algorithm>
#include <cmath>

namespace fx_core::stereo {

struct StereoFrame {
  float left;
  float right;
};

// Clamped to 8000..384000 Hz, and 48000 Hz when the given rate is not finite.
inline float processor_rate_hz(float sample_rate_hz) {
  if (!std::isfinite(sample_rate_hz)) return 48000.0f;
  return std::clamp(sample_rate_hz, 8000.0f, 384000.0f);
}

}  // namespace fx_core::stereo

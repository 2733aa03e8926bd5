#pragma once
// Stereo motion (studio kind 6): an LFO-driven amplitude effect in two modes
// sharing one state and one routine. Tremolo mode modulates each channel's
// level (the right with a phase offset); auto-pan mode moves the signal
// between left and right with equal-power gains around a centre balance.
//
// A plain record; processing and reset never allocate. Audio thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// Parameter positions (both modes; the fifth value is the right phase in
// degrees in tremolo mode and the balance in auto-pan mode).
enum StereoMotionParam : std::size_t {
  kSmRateHz = 0,
  kSmDepth = 1,
  kSmShape = 2,
  kSmSymmetry = 3,
  kSmRightPhaseDeg = 4,
  kSmBalance = 4,
  kSmDryWet = 5,
  kSmCycleBeats = 6,
  kStereoMotionParamCount = 7,
};

enum class StereoMotionMode : std::uint8_t { Tremolo = 0, AutoPan = 1 };

struct StereoMotion {
  double phase = 0.0;  // turns
  std::array<double, kStereoMotionParamCount> params{};
  float sample_rate_hz = 48000.0f;
  StereoMotionMode mode = StereoMotionMode::Tremolo;
};

// The defaults of the mode's descriptor rows.
std::array<double, kStereoMotionParamCount> stereo_motion_defaults(StereoMotionMode mode);

// `values` holds at least 7 entries; the rate is clamped to 8000..384000 Hz
// (48000 when not finite); phase 0.
StereoMotion stereo_motion_new(std::span<const double> values, float sample_rate_hz, StereoMotionMode mode);
void stereo_motion_set_params(StereoMotion& m, std::span<const double> values);
stereo::StereoFrame stereo_motion_process(StereoMotion& m, float left, float right, double bpm);
inline void stereo_motion_reset(StereoMotion& m) { m.phase = 0.0; }

// The shared waveform at phase p (turns) with symmetry s and shape h: a
// skewed cosine (h = 0) morphing into a rounded square (h = 1).
double stereo_motion_waveform(double p, double symmetry, double shape);

}  // namespace fx_core::studio

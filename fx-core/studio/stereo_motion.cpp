/*
 * Scales the left and right channels by gains that follow one low-frequency phase. Processing a
 * frame reads the phase and then advances it, while setting parameters leaves it alone, so a
 * change of settings does not restart the cycle. Both modes use the same waveform and differ in
 * how it becomes a pair of gains.
 */
#include "fx-core/studio/stereo_motion.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {

std::array<double, kStereoMotionParamCount> stereo_motion_defaults(StereoMotionMode mode) {
  return kind_defaults<kStereoMotionParamCount>(
      mode == StereoMotionMode::Tremolo ? graph::NodeCode::StereoMotionTremolo : graph::NodeCode::StereoMotionAutoPan);
}

StereoMotion stereo_motion_new(std::span<const double> values, float sample_rate_hz, StereoMotionMode mode) {
  StereoMotion m;
  m.sample_rate_hz = stereo::processor_rate_hz(sample_rate_hz);
  m.mode = mode;
  stereo_motion_set_params(m, values);
  return m;
}

void stereo_motion_set_params(StereoMotion& m, std::span<const double> values) {
  assert(values.size() >= kStereoMotionParamCount);
  std::copy_n(values.begin(), kStereoMotionParamCount, m.params.begin());
}

double stereo_motion_waveform(double p, double symmetry, double shape) {
  const double s = std::clamp(symmetry, 0.1, 0.9);
  // Warps the phase so the falling half takes the fraction s of a turn: with s = 0.25, p = 0.125
  // gives q = 0.25. The clamp keeps both divisors at 0.1 or more.
  const double q = p < s ? p * 0.5 / s : (p - s) * 0.5 / (1.0 - s) + 0.5;
  const double c = std::cos(2.0 * std::numbers::pi * q);
  // The curve keeps -1, 0 and 1 in place and pushes values between them outwards: at shape 1, c =
  // 0.5 becomes 3.5 / 4 = 0.875.
  return c + shape * (7.0 * c / (6.0 * std::fabs(c) + 1.0) - c);
}

stereo::StereoFrame stereo_motion_process(StereoMotion& m, float left, float right, double bpm) {
  const auto& v = m.params;
  const double beats = v[kSmCycleBeats];
  // Zero beats selects the free rate; otherwise 120 bpm with 0.5 beats gives 4 Hz.
  const double rate = beats != 0.0 ? std::clamp(bpm / 60.0 / beats, 0.02, 30.0) : v[kSmRateHz];
  const double p = m.phase;
  advance_phase(m.phase, rate / m.sample_rate_hz);

  const double depth = v[kSmDepth];
  const double shape = v[kSmShape];
  const double symmetry = v[kSmSymmetry];
  double gain_l, gain_r;
  if (m.mode == StereoMotionMode::Tremolo) {
    const auto gain = [&](double at) {
      // A waveform of 1 gives gain 1 and -1 gives 1 - depth.
      return 1.0 + depth / 2.0 * (stereo_motion_waveform(at, symmetry, shape) - 1.0);
    };
    double q = p + v[kSmRightPhaseDeg] / 360.0;
    q -= std::floor(q);
    gain_l = gain(p);
    gain_r = gain(q);
  } else {
    const double b = std::clamp(v[kSmBalance] + depth * stereo_motion_waveform(p, symmetry, shape), -1.0, 1.0);
    // The squared gains sum to 2, and the clamp of b keeps both roots real.
    gain_l = std::sqrt(1.0 - b);
    gain_r = std::sqrt(1.0 + b);
  }
  const auto mix = static_cast<float>(v[kSmDryWet]);
  if (mix == 0.0f) return {left, right};
  const auto gl = static_cast<float>(gain_l);
  const auto gr = static_cast<float>(gain_r);
  return {left * (1.0f - mix) + left * gl * mix, right * (1.0f - mix) + right * gr * mix};
}

}  // namespace fx_core::studio

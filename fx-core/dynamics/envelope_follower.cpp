#include "fx-core/dynamics/envelope_follower.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace fx_core::dynamics {

double envelope_follow(EnvelopeFollowerState& s, double x, const EnvelopeFollowerCoefficients& c) {
  if (!std::isfinite(x)) x = 0.0;
  const double peak = std::max(std::fabs(x), c.peak_decay * s.peak);
  const double mean_square = s.mean_square + c.mean_square_coef * (x * x - s.mean_square);
  const double level = peak + c.blend * (std::sqrt(std::max(mean_square, 0.0)) - peak);
  const double coef = level > s.envelope ? c.attack_coef : c.release_coef;
  double envelope = s.envelope + coef * (level - s.envelope);
  if (envelope < 1e-15) envelope = 0.0;
  s.envelope = envelope;
  s.peak = peak < 1e-15 ? 0.0 : peak;
  s.mean_square = mean_square < 1e-30 ? 0.0 : mean_square;
  return envelope;
}

float transient_gain(const TransientGainInputs& in, std::size_t channel) {
  assert(channel < 2);
  const float fast = in.fast[channel] + in.link * (in.fast_max - in.fast[channel]);
  const float slow = in.slow[channel] + in.link * (in.slow_max - in.slow[channel]);
  const float t = 2.0f * (fast - slow) / (fast + slow + 0.0001f);
  const float db = std::clamp(t, 0.0f, 1.0f) * in.attack_db + std::clamp(-t, 0.0f, 1.0f) * in.sustain_db;
  const float gain = std::pow(10.0f, 0.05f * db);
  return gain * in.output_gain * in.input[channel];
}

}  // namespace fx_core::dynamics

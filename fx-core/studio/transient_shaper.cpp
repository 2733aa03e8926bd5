/*
 * Turns the gap between a fast and a slow level follower into a gain for each channel. Applying
 * parameters converts times, cutoff and output gain into coefficients; processing runs the
 * detectors on both channels first, then computes the gains, because stereo linking needs the
 * levels of both. The detector filter shapes what is measured, not what is heard: the gain acts on
 * the raw input.
 */
#include "fx-core/studio/transient_shaper.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx-core/dynamics/envelope_follower.hpp"
#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {

std::array<double, kTransientShaperParamCount> transient_shaper_defaults() {
  return kind_defaults<kTransientShaperParamCount>(graph::NodeCode::TransientShaper);
}

TransientShaper transient_shaper_new(std::span<const double> values, float sample_rate_hz) {
  TransientShaper t;
  t.sample_rate_hz = stereo::processor_rate_hz(sample_rate_hz);
  // NaN equals nothing, so the first apply sees all values as changed and computes every
  // coefficient.
  t.params.fill(std::numeric_limits<double>::quiet_NaN());
  transient_shaper_apply_params(t, values);
  return t;
}

void transient_shaper_apply_params(TransientShaper& t, std::span<const double> values) {
  assert(values.size() >= kTransientShaperParamCount);
  const auto changed = [&](std::size_t i) { return !(values[i] == t.params[i]); };
  const double rate = t.sample_rate_hz;
  if (changed(kTsFastMs)) t.fast_coef = static_cast<float>(stereo::time_coefficient(values[kTsFastMs], rate));
  if (changed(kTsSlowMs)) t.slow_coef = static_cast<float>(stereo::time_coefficient(values[kTsSlowMs], rate));
  if (changed(kTsLowCutHz)) {
    t.low_cut_coef = static_cast<float>(one_pole_exp_coefficient(values[kTsLowCutHz], rate));
  }
  if (changed(kTsOutputGainDb)) t.output_gain = static_cast<float>(db_to_gain_mul_f64(values[kTsOutputGainDb]));
  // Stored after the comparisons, which need the old values. Attack, sustain, link and dry/wet
  // have no coefficient and are read from here during processing.
  std::copy_n(values.begin(), kTransientShaperParamCount, t.params.begin());
}

stereo::StereoFrame transient_shaper_process(TransientShaper& t, float left, float right) {
  const std::array<float, 2> x{left, right};
  for (std::size_t c = 0; c < 2; ++c) {
    float d = x[c];
    if (t.low_cut_coef != 0.0f) {
      t.low_cut_state[c] = flush_f32(t.low_cut_state[c] + (x[c] - t.low_cut_state[c]) * t.low_cut_coef);
      // Subtracting the one-pole low-pass from the input leaves the high-pass part for the
      // detector.
      d = x[c] - t.low_cut_state[c];
    } else {
      // Cleared while the low cut is off, so turning it on again starts from zero and not from an
      // old level.
      t.low_cut_state[c] = 0.0f;
    }
    const float a = std::fabs(d);
    t.fast[c] = flush_f32(t.fast[c] + (a - t.fast[c]) * t.fast_coef);
    t.slow[c] = flush_f32(t.slow[c] + (a - t.slow[c]) * t.slow_coef);
  }
  dynamics::TransientGainInputs in;
  in.fast = t.fast;
  in.slow = t.slow;
  // The louder channel's levels go in beside the per-channel ones, for the link amount to work
  // with.
  in.fast_max = std::max(t.fast[0], t.fast[1]);
  in.slow_max = std::max(t.slow[0], t.slow[1]);
  in.link = static_cast<float>(t.params[kTsStereoLink]);
  in.attack_db = static_cast<float>(t.params[kTsAttackGainDb]);
  in.sustain_db = static_cast<float>(t.params[kTsSustainGainDb]);
  in.output_gain = t.output_gain;
  in.input = x;
  const auto w = static_cast<float>(t.params[kTsDryWet]);
  if (w == 0.0f) return {left, right};
  const float wet_l = dynamics::transient_gain(in, 0);
  const float wet_r = dynamics::transient_gain(in, 1);
  return {left * (1.0f - w) + wet_l * w, right * (1.0f - w) + wet_r * w};
}

void transient_shaper_reset(TransientShaper& t) {
  t.low_cut_state = {0.0f, 0.0f};
  t.fast = {0.0f, 0.0f};
  t.slow = {0.0f, 0.0f};
}

}  // namespace fx_core::studio

/*
 * Turns down a signal while the energy in its detector band is high. Each frame is band-filtered
 * and squared into a running mean per channel, the two means are linked, and the resulting level
 * drives a compressor channel whose gain is applied to the input. Derived values are cached:
 * deesser_apply_params compares new values with the stored ones and recomputes what changed, while
 * deesser_process reads the blend controls straight from the stored array.
 */
#include "fx-core/studio/deesser.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {
namespace fd = fft_core::design;

std::array<double, kDeesserParamCount> deesser_defaults() {
  return kind_defaults<kDeesserParamCount>(graph::NodeCode::DeEsser);
}

Deesser deesser_new(std::span<const double> values, float sample_rate_hz) {
  Deesser d;
  d.sample_rate_hz = stereo::processor_rate_hz(sample_rate_hz);
  for (auto& f : d.detector) f = fd::svf_new(d.sample_rate_hz);
  for (auto& c : d.channel) c = dynamics::compressor_channel_new(dynamics::CompressorSettings{}, d.sample_rate_hz);
  // NaN equals nothing, so the first apply sees every parameter as changed and derives all the
  // cached values.
  d.params.fill(std::numeric_limits<double>::quiet_NaN());
  deesser_apply_params(d, values);
  return d;
}

void deesser_apply_params(Deesser& d, std::span<const double> values) {
  assert(values.size() >= kDeesserParamCount);
  const auto changed = [&](std::size_t i) { return !(values[i] == d.params[i]); };
  if (changed(kDeessFrequencyHz) || changed(kDeessQ)) {
    for (auto& f : d.detector) fd::svf_set_cutoff_q(f, values[kDeessFrequencyHz], values[kDeessQ]);
  }
  bool gain_changed = false;
  for (std::size_t i :
       {kDeessThresholdDbfs, kDeessRatio, kDeessMaxReductionDb, kDeessAttackMs, kDeessReleaseMs, kDeessKneeDb}) {
    gain_changed = gain_changed || changed(i);
  }
  if (gain_changed) {
    const dynamics::CompressorSettings s{
        static_cast<float>(values[kDeessThresholdDbfs]), static_cast<float>(values[kDeessRatio]),
        static_cast<float>(values[kDeessAttackMs]),      static_cast<float>(values[kDeessReleaseMs]),
        static_cast<float>(values[kDeessKneeDb]),        0.0f};
    for (auto& c : d.channel) dynamics::compressor_channel_set_settings(c, s);
    // The maximum reduction becomes the lowest linear gain allowed: 12 dB gives 10^-0.6, about
    // 0.251.
    d.floor = static_cast<float>(std::pow(10.0, -0.05 * values[kDeessMaxReductionDb]));
  }
  if (changed(kDeessRmsTimeMs)) {
    d.rms_coef = static_cast<float>(stereo::time_coefficient(values[kDeessRmsTimeMs], d.sample_rate_hz));
  }
  // Copied last, since the comparisons above need the previous values.
  std::copy_n(values.begin(), kDeesserParamCount, d.params.begin());
}

stereo::StereoFrame deesser_process(Deesser& d, float left, float right) {
  const std::array<float, 2> x{left, right};
  std::array<float, 2> band{};
  for (std::size_t c = 0; c < 2; ++c) {
    fd::StateVariableFilter& f = d.detector[c];
    const fd::SvfOutputs o = fd::svf_step(f, x[c]);
    fd::svf_flush_subnormal(f);
    band[c] = static_cast<float>(f.k * o.band);
    // One-pole average of the squared band: from 0, a band value of 0.5 and a coefficient of 0.1
    // give 0.025.
    d.mean_square[c] = flush_f32(d.mean_square[c] + (band[c] * band[c] - d.mean_square[c]) * d.rms_coef);
  }
  // Linking needs both updated means, hence two separate channel loops.
  const float ms_max = std::max(d.mean_square[0], d.mean_square[1]);
  const auto link = static_cast<float>(d.params[kDeessStereoLink]);
  const auto q = static_cast<float>(d.params[kDeessSplitBlend]);
  const auto w = static_cast<float>(d.params[kDeessDryWet]);
  const auto listen = static_cast<float>(d.params[kDeessListen]);
  std::array<float, 2> out{};
  for (std::size_t c = 0; c < 2; ++c) {
    // Link 0 keeps the channels independent and 1 gives both the louder level; means of 0.04 and
    // 0.16 at link 0.5 give the first channel 0.10.
    const float m = d.mean_square[c] + link * (ms_max - d.mean_square[c]);
    // The gain computer reads the RMS magnitude: 1e-6 (-120 dB) at least,
    // and -120 dB when it is not finite.
    const float g_db = dynamics::compressor_gain_step(d.channel[c], std::sqrt(std::max(m, 0.0f)));
    const float product = db_to_gain_f32(g_db) * d.channel[c].makeup_gain;
    // std::max would return a NaN passed as its first argument, so that case is sent to the floor
    // explicitly.
    const float lin = std::isnan(product) ? d.floor : std::max(product, d.floor);
    const float s = band[c];
    // Blend 0 reduces the whole signal, 1 just the band. With x 0.8, band 0.3, gain 0.5 and full
    // wet, the results are 0.4 and 0.65.
    const float y = x[c] + w * (lin - 1.0f) * (x[c] + q * (s - x[c]));
    out[c] = y + listen * (s - y);
  }
  return {out[0], out[1]};
}

void deesser_reset(Deesser& d) {
  for (auto& f : d.detector) fd::svf_reset(f);
  d.mean_square = {0.0f, 0.0f};
  // Fields are cleared one by one to keep the channel's settings: the stored parameters still
  // match, so a later apply with equal values would not restore them.
  for (auto& c : d.channel) {
    c.gain_db = 0.0f;
    c.hold_countdown = 0;
    c.program_level = 0.0f;
  }
}

}  // namespace fx_core::studio

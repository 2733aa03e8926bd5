/*
 * Runs a stereo chorus and crossfades its output with a separate dry pair by one smoothed mix,
 * which jumps to new targets until the first frame after construction or reset and glides
 * afterwards.
 */
#include "fx-core/modulation/chorus_stage.hpp"

#include <algorithm>
#include <cmath>

#include "fx-core/dsp_math.hpp"

namespace fx_core::modulation {
namespace {

double stage_rate(float fs) { return processor_rate_hz_f64(fs); }

}  // namespace

ChorusStage::ChorusStage(float sample_rate) : chorus_(stereo_chorus_new(stage_rate(sample_rate), {})) {
  const double fs = stage_rate(sample_rate);
  mix_ = dynamics::Smoother{0.0, 0.0, 1.0 - std::exp(-1.0 / (std::max(fs, 1.0) * 0.012))};
}

void ChorusStage::set_mix_target(double mix) {
  mix_.target = mix;
  if (!started_) mix_.current = mix;
}

stereo::StereoFrame ChorusStage::process_frame(float chorus_l, float chorus_r, float dry_l, float dry_r) {
  started_ = true;
  double m = dynamics::smoother_step(mix_);
  // The glide only approaches 0, so tiny values are forced there to reach the exact dry path.
  if (mix_.target == 0.0 && std::fabs(m) < 1e-9) m = mix_.current = 0.0;
  // Runs even at mix 0, so its history and sweep keep moving.
  const auto [wet_l, wet_r] = chorus_.process(m != 0.0, chorus_l, chorus_r);
  if (m == 0.0) return {dry_l, dry_r};
  if (m == 1.0) return {wet_l, wet_r};
  return {static_cast<float>(dry_l + (wet_l - dry_l) * m), static_cast<float>(dry_r + (wet_r - dry_r) * m)};
}

void ChorusStage::reset() {
  started_ = false;
  chorus_.reset();
  mix_.current = mix_.target;
}

}  // namespace fx_core::modulation

/*
 * Mixes each channel with a copy of itself read from a delay line at a sine-modulated distance.
 * One phase accumulator drives both channels, the right one through a fixed angle offset. Per
 * frame the line is read first, the low-passed read is fed back, and input plus feedback is
 * written last. set_params caches the filter coefficient and the offset's sine and cosine; the
 * remaining parameters are read from the stored array on each frame.
 */
#include "fx-core/studio/flanger.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "fx-core/history/fractional_reads.hpp"
#include "fx-core/studio/stereo_lines.hpp"
#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {
namespace fh = fx_core::history;

std::array<double, kFlangerParamCount> flanger_defaults() {
  return kind_defaults<kFlangerParamCount>(graph::NodeCode::Flanger);
}

rk::expected<fh::HistoryLayout, fh::StorageError> flanger_layout(double sample_rate) {
  return stereo_lines_layout(20.0, sample_rate);
}

Flanger::Flanger(const fh::HistoryLayout& layout, std::span<const double> values)
    : lines_(alloc_stereo_lines(layout)), fs_(layout.sample_rate) {
  // NaN compares unequal to everything, so the set_params call below derives every cached value.
  params_.fill(std::numeric_limits<double>::quiet_NaN());
  set_params(values);
}

void Flanger::set_params(std::span<const double> values) {
  assert(values.size() >= kFlangerParamCount);
  if (!(values[kFlLowpassHz] == params_[kFlLowpassHz])) {
    lowpass_coef_ = static_cast<float>(one_pole_lowpass_coefficient(values[kFlLowpassHz], fs_));
  }
  if (!(values[kFlRightPhaseDeg] == params_[kFlRightPhaseDeg])) {
    const double phi = values[kFlRightPhaseDeg] * std::numbers::pi / 180.0;
    phase_sin_ = std::sin(phi);
    phase_cos_ = std::cos(phi);
  }
  std::copy_n(values.begin(), kFlangerParamCount, params_.begin());
}

void Flanger::reset() {
  for (auto& l : lines_) fh::history_clear(l);
  lowpass_ = {0.0f, 0.0f};
  phase_ = 0.0;
}

stereo::StereoFrame Flanger::process(float left, float right) {
  // Base and depth in samples: the shortest read stays 2 samples, the
  // longest within the 20 ms line.
  const double base_ms = params_[kFlBaseDelayMs];
  const double base = (std::isnan(base_ms) ? 3.8 : std::clamp(base_ms, 0.4, 12.0)) * fs_ * 0.001;
  const double depth_samples = std::clamp(params_[kFlDepthMs], 0.0, 8.0) * fs_ * 0.001;
  // Depth may not exceed base minus 2 samples. At 48 kHz, 1 ms base and 8 ms depth are 48 and 384
  // samples; depth is cut to 46 and the read swings from 2 to 94. std::clamp passes NaN through,
  // so a NaN depth takes this limit too.
  const double depth = std::isnan(depth_samples) ? base - 2.0 : std::min(depth_samples, base - 2.0);
  const double theta = 2.0 * std::numbers::pi * phase_;
  advance_phase(phase_, params_[kFlRateHz] / fs_);
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  // The right channel is sin(theta + phi) expanded by the angle-sum rule, which needs no further
  // sine call per frame; 90 degrees yields the cosine.
  const std::array<double, 2> modulation{s, s * phase_cos_ + c * phase_sin_};

  const std::array<float, 2> in{left, right};
  const auto feedback = static_cast<float>(params_[kFlFeedback]);
  // Maps invert 0 to +1 and 1 to -1. It scales the wet output alone, so the feedback keeps its
  // polarity.
  const auto sign = static_cast<float>(1.0 - 2.0 * params_[kFlInvert]);
  std::array<float, 2> wet{};
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const double t = std::fmax(base + depth * modulation[ch], 2.0);  // a NaN modulation reads at 2
    const float w = fh::history_read_cubic(lines_[ch], t);
    lowpass_[ch] = flush_f32(lowpass_[ch] + (fh::history_read_linear(lines_[ch], t) - lowpass_[ch]) * lowpass_coef_);
    // Written after both reads, so this frame's input cannot shift the positions they were
    // computed for.
    fh::history_write(lines_[ch], flush_f32(lowpass_[ch] * feedback + in[ch]));
    wet[ch] = w * sign;
  }
  const auto mix = static_cast<float>(params_[kFlDryWet]);
  // Returning here, after the lines and phase have advanced, passes the input through bit for bit
  // and keeps the delayed signal current for when the mix rises.
  if (mix == 0.0f) return {left, right};
  return {left * (1.0f - mix) + wet[0] * mix, right * (1.0f - mix) + wet[1] * mix};
}

}  // namespace fx_core::studio

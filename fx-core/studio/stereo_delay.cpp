/*
 * Runs two delay lines whose cubic reads become the audible echoes and whose linear reads, after
 * filtering, feed back into the lines. Each frame derives its delays from the stored parameters
 * and the tempo, so a tempo change moves beat-based delays without a parameter call. Both sides
 * are read before either is written, because crossfeed needs both filtered results. The envelope
 * then follows the dry input and turns the echoes down before the mix.
 */
#include "fx-core/studio/stereo_delay.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx-core/studio/stereo_lines.hpp"
#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {
namespace fh = fx_core::history;

std::array<double, kStereoDelayParamCount> stereo_delay_defaults() {
  return kind_defaults<kStereoDelayParamCount>(graph::NodeCode::StereoDelay);
}

rk::expected<fh::HistoryLayout, fh::StorageError> stereo_delay_layout(double sample_rate) {
  // 2000 ms is the longest delay time and 6 ms the deepest modulation, so the two clamps used in
  // process add up to this length.
  return stereo_lines_layout(2006.0, sample_rate);
}

double stereo_delay_time_ms(double delay_ms, double beats, double bpm) {
  if (beats == 0.0) return std::clamp(delay_ms, 1.0, 2000.0);
  // One beat at 120 bpm is 500 ms; four beats at 100 bpm would be 2400 ms and are held at 2000.
  // NaN needs its own test since std::clamp would pass it through.
  const double ms = beats * 60000.0 / bpm;
  return std::isnan(ms) ? 2000.0 : std::clamp(ms, 1.0, 2000.0);
}

StereoDelay::StereoDelay(const fh::HistoryLayout& layout, std::span<const double> values)
    : lines_(alloc_stereo_lines(layout)), fs_(layout.sample_rate) {
  // 24 ms is 1152 frames at 48000 Hz; the fade length is kept at 1 or more below.
  const auto n = static_cast<std::uint64_t>(std::round(24.0 * fs_ / 1000.0));
  for (auto& c : crossfade_) {
    c.length = std::max<std::uint64_t>(n, 1);
    c.previous = c.current = 0.0;
    c.counter = c.length;
  }
  duck_attack_ = static_cast<float>(stereo::time_coefficient(3.0, fs_));
  // NaN differs from any value, so the first set_params derives all coefficients.
  params_.fill(std::numeric_limits<double>::quiet_NaN());
  set_params(values);
}

void StereoDelay::set_params(std::span<const double> values) {
  assert(values.size() >= kStereoDelayParamCount);
  const auto changed = [&](std::size_t i) { return !(values[i] == params_[i]); };
  if (changed(kSdLowCutHz)) {
    low_cut_coef_ = static_cast<float>(one_pole_exp_coefficient(values[kSdLowCutHz], fs_));
  }
  if (changed(kSdHighCutHz)) {
    high_cut_coef_ = static_cast<float>(one_pole_lowpass_coefficient(values[kSdHighCutHz], fs_));
  }
  if (changed(kSdRightPhaseDeg)) {
    const double phi = values[kSdRightPhaseDeg] * std::numbers::pi / 180.0;
    phase_sin_ = std::sin(phi);
    phase_cos_ = std::cos(phi);
  }
  // Stored as gain minus one so that 1 / (envelope x factor + 1) yields the depth at full level:
  // 12 dB gives about 2.98 and an echo gain of 0.25, while 0 dB gives 0 and no ducking.
  if (changed(kSdDuckDepthDb)) duck_factor_ = static_cast<float>(db_to_gain_f64(values[kSdDuckDepthDb]) - 1.0);
  if (changed(kSdDuckRecoveryMs)) {
    duck_release_ = static_cast<float>(stereo::time_coefficient(values[kSdDuckRecoveryMs], fs_));
  }
  // Copied last because the comparisons above need the old values. Process reads the remaining
  // parameters directly from this array.
  std::copy_n(values.begin(), kStereoDelayParamCount, params_.begin());
}

void StereoDelay::reset() {
  // The crossfades need no clearing here: with this flag down, the next frame snaps them to its
  // targets.
  started_ = false;
  for (auto& l : lines_) fh::history_clear(l);
  envelope_ = 0.0f;
  low_cut_state_ = {0.0f, 0.0f};
  high_cut_state_ = {0.0f, 0.0f};
  lfo_phase_ = 0.0;
}

stereo::StereoFrame StereoDelay::process(float left, float right, double bpm) {
  // 1. LFO and modulation offsets in samples.
  const double theta = 2.0 * std::numbers::pi * lfo_phase_;
  advance_phase(lfo_phase_, params_[kSdModRateHz] / fs_);
  const double dm = fs_ * std::clamp(params_[kSdModDepthMs], 0.0, 6.0) * 0.001;
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  // The right offset is sin(theta + phase) expanded by the addition formula, which saves a sine
  // per frame; at 90 degrees it becomes cos(theta).
  const std::array<double, 2> offset{dm * s, dm * (s * phase_cos_ + c * phase_sin_)};

  // 2-3. Target delays; the first frame jumps to them.
  const std::array<double, 2> target{
      stereo_delay_time_ms(params_[kSdLeftDelayMs], params_[kSdLeftBeats], bpm) * fs_ * 0.001,
      stereo_delay_time_ms(params_[kSdRightDelayMs], params_[kSdRightBeats], bpm) * fs_ * 0.001};
  if (!started_) {
    // Without this jump the first frame would fade from the constructor's delay of 0, or from the
    // delay in use before a reset.
    for (std::size_t side = 0; side < 2; ++side) crossfade_[side].snap(target[side]);
    started_ = true;
  }

  // 4-5. Reads with the delay-change crossfade, then the feedback filters.
  std::array<float, 2> echo{};
  std::array<float, 2> fb{};
  for (std::size_t side = 0; side < 2; ++side) {
    fh::DelayCrossfade<double>& xf = crossfade_[side];
    xf.request(target[side]);
    float cubic, linear;
    if (xf.running()) {
      // Fetched once per side and frame, so the audible and the feedback read fade in step.
      const float w = xf.step_weight();
      const fh::ModulatedRead a = fh::history_read_modulated(lines_[side], xf.previous, offset[side]);
      const fh::ModulatedRead b = fh::history_read_modulated(lines_[side], xf.current, offset[side]);
      cubic = a.cubic + (b.cubic - a.cubic) * w;
      linear = a.linear + (b.linear - a.linear) * w;
    } else {
      const fh::ModulatedRead r = fh::history_read_modulated(lines_[side], xf.current, offset[side]);
      cubic = r.cubic;
      linear = r.linear;
    }
    // The echo is taken ahead of the filters, so the first repeat is unfiltered and later ones
    // grow darker or thinner with each pass.
    echo[side] = cubic;
    float l = linear;
    // The low cut subtracts a one-pole low-pass from the signal. Switched off, its state is zeroed
    // so that turning it on again does not start from an old value.
    if (low_cut_coef_ != 0.0f) {
      low_cut_state_[side] = flush_f32(low_cut_state_[side] + low_cut_coef_ * (l - low_cut_state_[side]));
      l -= low_cut_state_[side];
    } else {
      low_cut_state_[side] = 0.0f;
    }
    high_cut_state_[side] = flush_f32(high_cut_state_[side] + (l - high_cut_state_[side]) * high_cut_coef_);
    fb[side] = high_cut_state_[side];
  }

  // 6. Writes after both reads.
  const auto feedback = static_cast<float>(params_[kSdFeedback]);
  const auto cross = static_cast<float>(params_[kSdCrossfeed]);
  // The two weights add up to the feedback amount. With feedback 0.5 and crossfeed 0.25 the left
  // line receives 0.375 of its own signal and 0.125 of the right; crossfeed 1 swaps the sides.
  fh::history_write(lines_[0], flush_f32(left + feedback * ((1.0f - cross) * fb[0] + cross * fb[1])));
  fh::history_write(lines_[1], flush_f32(right + feedback * ((1.0f - cross) * fb[1] + cross * fb[0])));

  // 7. Ducking envelope.
  const float al = std::fabs(left);
  const float ar = std::fabs(right);
  // std::max would return a NaN in its first argument, so a NaN on the left falls back to the
  // right level.
  const float level = std::min(std::isnan(al) ? ar : std::max(al, ar), 1.0f);
  envelope_ = flush_f32(envelope_ + (level - envelope_) * (level > envelope_ ? duck_attack_ : duck_release_));

  // 8. Mix.
  const auto mix = static_cast<float>(params_[kSdDryWet]);
  // Lines, filters and envelope are already updated, so the dry signal passes unchanged while the
  // echoes keep running underneath.
  if (mix == 0.0f) return {left, right};
  const float g = 1.0f / (envelope_ * duck_factor_ + 1.0f);
  float wl = echo[0] * g;
  float wr = echo[1] * g;
  const auto width = static_cast<float>(params_[kSdWidth]);
  // Width scales the side signal: echoes of 1 and 0 become 0.5 and 0.5 at width 0, and 1.5 and
  // -0.5 at width 2.
  if (width != 1.0f) {
    const float m = (wl + wr) * 0.5f;
    const float sd = (wl - wr) * 0.5f * width;
    wl = m + sd;
    wr = m - sd;
  }
  return {left * (1.0f - mix) + wl * mix, right * (1.0f - mix) + wr * mix};
}

}  // namespace fx_core::studio

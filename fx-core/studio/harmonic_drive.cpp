/*
 * Adds distortion per frequency band and recombines it with a delayed dry copy. Each frame is
 * split per channel, and every band measures transients, drives both channels through the
 * oversampled curves and computes the difference between processed and dry signal. Parallel mix
 * and monitor gains then decide how much of that difference and of the dry band reaches the sum.
 * The three bands share one ring position, which advances once per frame after all have used it.
 * Parameter changes set gains directly, while curve and monitor choices glide through smoothers.
 */
#include "fx-core/studio/harmonic_drive.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {
namespace {

// NaN, zero and negative values select 0. Limiting before the cast keeps the conversion in range:
// with last 4, 1.5 gives 2 and 7 gives 4.
std::size_t choice(double v, std::size_t last) {
  if (!(v > 0.0)) return 0;
  return static_cast<std::size_t>(std::min(std::round(v), static_cast<double>(last)));
}

// Moves targets only; the current values follow as the smoothers are stepped, which makes the
// cross-fade.
void set_one_hot(std::span<dynamics::Smoother> smoothers, std::size_t hot) {
  for (std::size_t i = 0; i < smoothers.size(); ++i) smoothers[i].target = i == hot ? 1.0 : 0.0;
}

}  // namespace

float harmonic_curve_algebraic(float u) { return u / std::sqrt(u * u + 1.0f); }

// The slope 1 - v^2 reaches 0 at v = ±1, so the clamp joins without a corner and the output levels
// off at ±2/3.
float harmonic_curve_cubic(float u) {
  const float v = std::clamp(u, -1.0f, 1.0f);
  return (1.0f - v * v / 3.0f) * v;
}

// 0.38723248 is the curve's value at the 0.42 offset and 1.2759466 the inverse of its slope there.
// The output is bounded by about -1.77 and +0.78, and this lopsidedness creates a constant offset
// that drive_sample removes.
float harmonic_curve_asymmetric(float u) {
  const float a = u + 0.42f;
  return (a / std::sqrt(a * a + 1.0f) - 0.38723248f) * 1.2759466f;
}

std::array<double, kHarmonicDriveParamCount> harmonic_drive_defaults() {
  return kind_defaults<kHarmonicDriveParamCount>(graph::NodeCode::HarmonicDrive);
}

HarmonicDrive::HarmonicDrive(std::span<const double> values, float sample_rate_hz)
    : fs_(stereo::processor_rate_hz(sample_rate_hz)) {
  assert(values.size() >= kHarmonicDriveParamCount);
  // Set before apply_params, which then finds the same limited pair and skips a second tuning of
  // the splitters.
  crossovers_ = band_crossover_limits(fs_, values[kHdLowCrossoverHz], values[kHdHighCrossoverHz]);
  for (auto& s : splitters_) s = band_splitter_new(fs_, crossovers_);
  const auto dc_coef = static_cast<float>(one_pole_exp_coefficient(5.0, fs_));
  const auto fast_coef = static_cast<float>(stereo::time_coefficient(0.6, fs_));
  const auto slow_coef = static_cast<float>(stereo::time_coefficient(24.0, fs_));
  for (HarmonicDriveBand& band : bands_) {
    for (auto& w : band.weights) w = dynamics::smoother_new_ms(0.0, 4.0, fs_);
    band.dc_coef = dc_coef;
    band.fast_coef = fast_coef;
    band.slow_coef = slow_coef;
  }
  for (auto& m : monitor_) m = dynamics::smoother_new_ms(0.0, 4.0, fs_);
  params_.fill(std::numeric_limits<double>::quiet_NaN());
  apply_params(values);
  // Built, every glide starts on its target.
  for (HarmonicDriveBand& band : bands_) {
    for (auto& w : band.weights) dynamics::smoother_jump(w);
  }
  for (auto& m : monitor_) dynamics::smoother_jump(m);
}

void HarmonicDrive::apply_band(std::size_t b, std::span<const double> values) {
  HarmonicDriveBand& band = bands_[b];
  // Band 1 starts at 6 + 1 x 5 = 11, so its mix is entry 13.
  const std::size_t o = kHdFirstBand + b * kHdBandStride;
  band.curve = choice(values[o + kHdBandCurve], 2);
  set_one_hot(band.weights, band.curve);
  if (!(values[o + kHdBandDriveDb] == params_[o + kHdBandDriveDb])) {
    band.drive_db = static_cast<float>(values[o + kHdBandDriveDb]);
    band.drive_gain = db_to_gain_f32(band.drive_db);
  }
  // Uses the drive stored just above, so it has to follow that update. Compensation 0.5 with 12 dB
  // of drive gives -6 dB, about 0.501; compensation 1 cancels the drive gain fully.
  band.compensation_gain =
      static_cast<float>(db_to_gain_f64(-values[kHdCompensation] * static_cast<double>(band.drive_db)));
  band.mix = static_cast<float>(values[o + kHdBandMix]);
  band.level_gain = static_cast<float>(db_to_gain_f64(values[o + kHdBandLevelDb]));
  band.protection = static_cast<float>(values[o + kHdBandProtection]);
}

void HarmonicDrive::apply_params(std::span<const double> values) {
  assert(values.size() >= kHarmonicDriveParamCount);
  const auto changed = [&](std::size_t i) { return !(values[i] == params_[i]); };
  bool any = false;
  for (std::size_t i = 0; i < kHarmonicDriveParamCount && !any; ++i) any = changed(i);
  if (!any) return;
  if (changed(kHdLowCrossoverHz) || changed(kHdHighCrossoverHz)) {
    const CrossoverPair limited = band_crossover_limits(fs_, values[kHdLowCrossoverHz], values[kHdHighCrossoverHz]);
    // Different requests can limit to the same pair, in which case the filters are left alone.
    if (!(limited == crossovers_)) {
      crossovers_ = limited;
      for (auto& s : splitters_) band_splitter_set(s, limited);
    }
  }
  parallel_mix_ = static_cast<float>(values[kHdParallelMix]);
  if (changed(kHdOutputGainDb)) output_gain_ = static_cast<float>(db_to_gain_f64(values[kHdOutputGainDb]));
  if (changed(kHdMonitor)) set_one_hot(monitor_, choice(values[kHdMonitor], 4));
  for (std::size_t b = 0; b < 3; ++b) {
    const std::size_t o = kHdFirstBand + b * kHdBandStride;
    // Compensation is global but enters each band's gain, so a change to it refreshes all three
    // bands.
    bool band_changed = changed(kHdCompensation);
    for (std::size_t i = o; i < o + kHdBandStride; ++i) band_changed = band_changed || changed(i);
    if (band_changed) apply_band(b, values);
  }
  // Stored last: the checks here and in apply_band compare against the previous values.
  std::copy_n(values.begin(), kHarmonicDriveParamCount, params_.begin());
}

float HarmonicDrive::drive_sample(HarmonicDriveBand& band, std::size_t channel, float x, float w_a, float w_c,
                                  float w_s) {
  saturation::Oversampler& os = band.oversamplers[channel];
  std::array<float, 4> four = os.up_4x(x);
  // Outside a curve change two of the weights are exactly 0: those curves
  // are skipped (their terms would add exact zeros).
  for (float& s : four) {
    const float u = s * band.drive_gain;
    float y = 0.0f;
    if (w_a != 0.0f) y += w_a * harmonic_curve_algebraic(u);
    if (w_c != 0.0f) y += w_c * harmonic_curve_cubic(u);
    if (w_s != 0.0f) y += w_s * harmonic_curve_asymmetric(u);
    s = y;
  }
  float y = os.down_4x(four);
  // A slow one-pole average tracks the constant offset of the curve output, and subtracting it
  // centres the signal. It runs after downsampling, once per frame.
  band.dc[channel] = flush_f32(band.dc[channel] + (y - band.dc[channel]) * band.dc_coef);
  return y - band.dc[channel];
}

stereo::StereoFrame HarmonicDrive::process(float left, float right) {
  const Bands bl = band_splitter_split(splitters_[0], left);
  const Bands br = band_splitter_split(splitters_[1], right);
  const std::array<std::array<float, 2>, 3> in{{{static_cast<float>(bl.low), static_cast<float>(br.low)},
                                                {static_cast<float>(bl.mid), static_cast<float>(br.mid)},
                                                {static_cast<float>(bl.high), static_cast<float>(br.high)}}};
  std::array<float, 5> m{};
  for (std::size_t i = 0; i < 5; ++i) m[i] = static_cast<float>(dynamics::smoother_step(monitor_[i]));
  const float p = parallel_mix_;

  float out_l = 0.0f;
  float out_r = 0.0f;
  for (std::size_t b = 0; b < 3; ++b) {
    HarmonicDriveBand& band = bands_[b];
    const float xl = in[b][0];
    const float xr = in[b][1];
    // Transient detector; its measure is delayed with the dry band.
    const float peak = std::max(std::fabs(xl), std::fabs(xr));
    band.fast = flush_f32(band.fast + (peak - band.fast) * band.fast_coef);
    band.slow = flush_f32(band.slow + (peak - band.slow) * band.slow_coef);
    // Near 0 for a steady level and towards 1 on an attack: fast 0.5 and slow 0.1 give 0.4 / 0.51,
    // about 0.78. The 0.01 avoids 0/0 in silence and mutes the measure for very quiet input.
    const float t_new = std::max(band.fast - band.slow, 0.0f) / (band.fast + 0.01f);
    // The slot is read before it is overwritten, so it yields the value from 42 frames ago; the
    // dry ring below relies on the same order.
    const float t = band.transient[position_];
    band.transient[position_] = t_new;
    // With a measure of 0.78, protection 0.5 and band mix 1, the mix drops to about 0.61.
    const float mix = (1.0f - t * band.protection) * band.mix;
    const std::array<float, 2> d = band.dry[position_];
    band.dry[position_] = {xl, xr};

    // Stepped once per frame, outside the channel loop, so both channels get equal weights and the
    // glide keeps its duration.
    const float w_a = dynamics::glide_step_f32(band.weights[0]);
    const float w_c = dynamics::glide_step_f32(band.weights[1]);
    const float w_s = dynamics::glide_step_f32(band.weights[2]);
    // Monitor 0 opens every band and monitors 2 to 4 open one each; with monitor 1 this gain is 0
    // and the m[1] term below carries the difference signal.
    const float gain = m[0] + m[b + 2];
    std::array<float, 2> contribution{};
    for (std::size_t c = 0; c < 2; ++c) {
      const float y = drive_sample(band, c, in[b][c], w_a, w_c, w_s);
      // The difference from dry, not the full wet signal: with y x compensation 0.6, d 0.4, mix
      // 0.5 and level 1 it is 0.5 - 0.4 = 0.1. Parallel mix 1 then outputs 0.5 and parallel mix 0
      // leaves the dry 0.4, so band level also fades out with the parallel mix.
      const float w = ((y * band.compensation_gain - d[c]) * mix + d[c]) * band.level_gain - d[c];
      contribution[c] = (p * w + d[c]) * gain + m[1] * p * w;
    }
    out_l += contribution[0];
    out_r += contribution[1];
  }
  position_ = position_ + 1 == kHarmonicDriveDelay ? 0 : position_ + 1;
  return {out_l * output_gain_, out_r * output_gain_};
}

// Clears the audio history and completes any running glide at its target; the parameters and the
// gains derived from them stay.
void HarmonicDrive::reset() {
  for (auto& s : splitters_) band_splitter_reset(s);
  for (HarmonicDriveBand& band : bands_) {
    for (auto& os : band.oversamplers) os.reset();
    band.dry = {};
    band.transient = {};
    band.fast = band.slow = 0.0f;
    band.dc = {0.0f, 0.0f};
    for (auto& w : band.weights) dynamics::smoother_jump(w);
  }
  for (auto& m : monitor_) dynamics::smoother_jump(m);
  position_ = 0;
}

}  // namespace fx_core::studio

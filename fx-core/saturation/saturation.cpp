/*
 * Shapes two channels sample by sample through a biased soft clipper at four times the rate, then
 * filters, scales and mixes the result with a delayed dry signal. apply_params turns the eight
 * values into gains and coefficients that both channels share, and process_channel reads them
 * while keeping its filter and delay state per channel. process moves the shared dry position once
 * both channels have used it.
 */
#include "fx-core/saturation/saturation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx-core/dsp_math.hpp"

namespace fx_core::saturation {
namespace {

bool changed(double applied, double value) {
  // A NaN on either side counts as a change.
  return !(applied == value);
}

}  // namespace

float saturation_curve(float u, float amount) {
  const float s = u / std::sqrt(u * u + 1.0f);
  const float v = std::clamp(u, -1.0f, 1.0f);
  const float c = (1.0f - v * v / 3.0f) * v;
  // At u = 1, s is 0.707 and c is 0.667, so an amount of 0.5 gives 0.687.
  return s + amount * (c - s);
}

SaturationEffect::SaturationEffect(float sample_rate_hz, SaturationValues values)
    : sample_rate_hz_(processor_rate_hz(sample_rate_hz)) {
  // NaN never equals a value, so the first apply_params derives every field.
  applied_.fill(std::numeric_limits<double>::quiet_NaN());
  apply_params(values);
}

void SaturationEffect::apply_params(SaturationValues v) {
  const auto& a = applied_;
  const bool drive = changed(a[0], v[0]);
  const bool bias_or_curve = changed(a[1], v[1]) || changed(a[2], v[2]);
  if (drive) drive_gain_ = static_cast<float>(db_to_gain_f64(v[0]));
  if (bias_or_curve) {
    bias_ = static_cast<float>(v[1]);
    curve_ = static_cast<float>(v[2]);
    // Subtracted after shaping, so zero input still gives zero output with a bias.
    bias_offset_ = saturation_curve(bias_, curve_);
  }
  const double rate = sample_rate_hz_;
  if (changed(a[3], v[3])) {
    low_cut_coefficient_ = static_cast<float>(one_pole_exp_coefficient(v[3], rate));
  }
  if (changed(a[4], v[4])) {
    const double s = std::sin(std::numbers::pi * v[4] / rate);
    const double y = 2.0 * s * s;
    high_cut_coefficient_ = static_cast<float>(std::sqrt((y + 2.0) * y) - y);
  }
  if (drive || changed(a[5], v[5]) || changed(a[6], v[6])) {
    // Only positive drive is compensated: 12 dB at 0.5 with 0 dB output gives -6 dB.
    output_gain_ = static_cast<float>(db_to_gain_f64(v[6] - std::max(v[0], 0.0) * v[5]));
  }
  mix_ = static_cast<float>(v[7]);
  std::copy(v.begin(), v.end(), applied_.begin());
}

float SaturationEffect::process_channel(Channel& ch, float x) {
  // Read before the write, so a ring of 42 returns the input of 42 frames ago.
  const float dry = ch.dry[dry_position_];
  ch.dry[dry_position_] = x;

  std::array<float, 4> four = ch.oversampler.up_4x(x);
  for (float& s : four) s = saturation_curve(s * drive_gain_ + bias_, curve_) - bias_offset_;
  float w = ch.oversampler.down_4x(four);

  if (low_cut_coefficient_ != 0.0f) {
    ch.low_cut = flush_f32(ch.low_cut + low_cut_coefficient_ * (w - ch.low_cut));
    w -= ch.low_cut;
  } else {
    ch.low_cut = 0.0f;
  }
  ch.high_cut = flush_f32(ch.high_cut + (w - ch.high_cut) * high_cut_coefficient_);
  w = ch.high_cut;

  // Tested only here so that the oversampler and filters keep running at zero mix.
  if (mix_ == 0.0f) return dry;
  w *= output_gain_;
  return mix_ != 1.0f ? dry + mix_ * (w - dry) : w;
}

stereo::StereoFrame SaturationEffect::process(float left, float right) {
  const float l = process_channel(channels_[0], left);
  const float r = process_channel(channels_[1], right);
  dry_position_ = (dry_position_ + 1) % kDryDelay;
  return {l, r};
}

void SaturationEffect::reset() {
  for (Channel& ch : channels_) {
    ch.oversampler.reset();
    ch.dry.fill(0.0f);
    ch.low_cut = 0.0f;
    ch.high_cut = 0.0f;
  }
  dry_position_ = 0;
}

}  // namespace fx_core::saturation

#pragma once
// Small numeric helpers the processor families share: subnormal flushing,
// dB to gain, the sample-rate clamp of double-precision processors and
// one-pole coefficients. Each is written once so that every user gets the same
// operations in the same order (bit-exact results). All real-time safe.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/decibel.hpp"

namespace fx_core {

inline constexpr float kMinNormalF32 = 1.17549435e-38f;
inline constexpr double kMinNormalF64 = 2.2250738585072014e-308;

// A subnormal value becomes 0 (normal values, 0 of either sign, infinities
// and NaN pass).
inline float flush_f32(float v) { return (v != 0.0f && std::fabs(v) < kMinNormalF32) ? 0.0f : v; }
inline double flush_f64(double v) { return (v != 0.0 && std::fabs(v) < kMinNormalF64) ? 0.0 : v; }

// A value below the smallest normal magnitude becomes +0 (so -0 does too);
// infinities and NaN pass.
inline float flush_below_normal(float v) { return std::fabs(v) < kMinNormalF32 ? 0.0f : v; }
inline double flush_below_normal(double v) { return std::fabs(v) < kMinNormalF64 ? 0.0 : v; }

// 10^(db / 20) and 20 log10(gain), in single or double precision.
using rk::db_to_gain_f32;
using rk::db_to_gain_f64;
using rk::gain_to_db_f32;
using rk::gain_to_db_f64;

// 10^(0.05 db), in double precision: the same gain with the exponent taken
// as a product, which rounds differently from db / 20 (not interchangeable
// with db_to_gain_f64 where results are pinned).
inline double db_to_gain_mul_f64(double db) { return std::pow(10.0, 0.05 * db); }

// 10^(0.025 db), in double precision: the square root of the gain, the
// amplitude A of shelving and bell designs, with the exponent taken as a
// product.
inline double db_to_root_gain_mul_f64(double db) { return std::pow(10.0, 0.025 * db); }

// The rate a processor runs at: clamped to 8000..384000 Hz, and 48000 Hz
// when the given rate is not finite; in single or double precision.
inline float processor_rate_hz(float sample_rate_hz) {
  if (!std::isfinite(sample_rate_hz)) return 48000.0f;
  return std::clamp(sample_rate_hz, 8000.0f, 384000.0f);
}
inline double processor_rate_hz_f64(double sample_rate_hz) {
  return std::isfinite(sample_rate_hz) ? std::clamp(sample_rate_hz, 8000.0, 384000.0) : 48000.0;
}

// Per-sample one-pole coefficient of a time constant: 1 - exp(-1000 / (ms x
// rate)); a time of 0 or less jumps at once (1). The _f32 form is rounded to
// single precision.
inline double time_coefficient(double ms, double sample_rate_hz) {
  if (ms <= 0.0) return 1.0;
  return 1.0 - std::exp(-1000.0 / (ms * sample_rate_hz));
}
inline double time_coefficient_f32(double ms, double sample_rate_hz) {
  return static_cast<float>(time_coefficient(ms, sample_rate_hz));
}

// One-pole coefficient of a cutoff: 1 - exp(-2 pi f / fs), in double
// precision.
inline double one_pole_exp_coefficient(double cutoff_hz, double sample_rate_hz) {
  return 1.0 - std::exp(-2.0 * std::numbers::pi * cutoff_hz / sample_rate_hz);
}

// One-pole low-pass coefficient whose -3 dB point lies at `cutoff_hz`:
// e = 2 sin^2(pi f / fs), coefficient sqrt((2 + e) e) - e, in double
// precision.
inline double one_pole_lowpass_coefficient(double cutoff_hz, double sample_rate_hz) {
  const double s = std::sin(std::numbers::pi * cutoff_hz / sample_rate_hz);
  const double e = 2.0 * s * s;
  return std::sqrt((2.0 + e) * e) - e;
}

}  // namespace fx_core

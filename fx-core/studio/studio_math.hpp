#pragma once
// Small numeric helpers shared by the studio effect kinds: subnormal
// flushing, the exact one-pole low-pass coefficient, LFO phase advance and
// the default values of a kind's descriptor rows. All real-time safe.
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "fx-core/envelope/defaults.hpp"
#include "fx-core/graph/node_kinds.hpp"

namespace fx_core::studio {

inline constexpr float kMinNormalF32 = 1.17549435e-38f;
inline constexpr double kMinNormalF64 = 2.2250738585072014e-308;

// A subnormal value becomes 0 (normal values, 0, infinities and NaN pass).
inline float flush_f32(float v) { return (v != 0.0f && std::fabs(v) < kMinNormalF32) ? 0.0f : v; }
inline double flush_f64(double v) { return (v != 0.0 && std::fabs(v) < kMinNormalF64) ? 0.0 : v; }

// One-pole low-pass coefficient whose -3 dB point lies at `cutoff_hz`:
// e = 2 sin^2(pi f / fs), coefficient sqrt((2 + e) e) - e, in double
// precision.
inline double one_pole_lowpass_coefficient(double cutoff_hz, double sample_rate_hz) {
  const double s = std::sin(std::numbers::pi * cutoff_hz / sample_rate_hz);
  const double e = 2.0 * s * s;
  return std::sqrt((2.0 + e) * e) - e;
}

// Advances an LFO phase in turns by `increment` (0 <= phase < 1 for
// increments below 1): minus 1 when the sum reaches 1.
inline void advance_phase(double& phase, double increment) {
  phase += increment;
  if (phase >= 1.0) phase -= 1.0;
}

// The descriptor defaults of a document code, in parameter order.
template <std::size_t N>
std::array<double, N> kind_defaults(graph::NodeCode code) {
  return envelope::table_defaults<N>(code);
}

}  // namespace fx_core::studio

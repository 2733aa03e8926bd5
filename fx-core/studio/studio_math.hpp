#pragma once
// Small numeric helpers shared by the studio effect kinds: subnormal
// flushing and the exact one-pole low-pass coefficient (from dsp_math), LFO
// phase advance and the default values of a kind's descriptor rows. All
// real-time safe.
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "fx-core/dsp_math.hpp"
#include "fx-core/envelope/defaults.hpp"
#include "fx-core/graph/node_kinds.hpp"

namespace fx_core::studio {

using fx_core::flush_f32;
using fx_core::flush_f64;
using fx_core::kMinNormalF32;
using fx_core::kMinNormalF64;
using fx_core::one_pole_exp_coefficient;
using fx_core::one_pole_lowpass_coefficient;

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

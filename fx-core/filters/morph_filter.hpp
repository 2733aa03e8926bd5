#pragma once
// The envelope filter's morphing two-stage filter step for one channel:
// a first state-variable filter morphing from low-pass (morph -1) through
// normalised band-pass (0) to high-pass (+1), then a second filter, set by
// the owner, that shapes the protection term. Per sample, allocation-free.
#include "fft-core/design/state_variable_filter.hpp"

namespace fx_core::filters {

struct MorphFilterParams {
  double q = 1.0;
  double morph = 0.0;   // -1 .. 1
  double gain = 1.0;    // G
  double amount = 0.0;  // F
  double mix_a = 0.0;
  double mix_b = 0.0;
};

// `first` is retuned to (cutoff_hz, q) and stepped with x; `second` keeps
// the coefficients its owner set. Both filters advance even when both mix
// amounts are 0 (the input is then returned unchanged).
float morph_filter_step(fft_core::design::StateVariableFilter& first, fft_core::design::StateVariableFilter& second,
                        double x, double cutoff_hz, double reference, const MorphFilterParams& p);

}  // namespace fx_core::filters

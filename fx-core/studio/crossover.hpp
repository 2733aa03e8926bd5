#pragma once
// Band splitting built from state-variable filters.
//
// `Crossover`: a fourth-order Linkwitz-Riley split from two filters A and B
// at the same frequency with Q 1/sqrt(2); its low and high outputs sum to
// the second-order all-pass of A. The owner tunes both filters.
//
// `BandSplitter`: low, mid and high bands of one channel from a low and a
// high crossover, with an all-pass on the low band so that the three bands
// sum to an all-pass response (flat magnitude).
//
// Everything is plain data; splitting and retuning are per-sample safe on
// the audio thread and never allocate.
#include <utility>

#include "fft-core/design/state_variable_filter.hpp"

namespace fx_core::studio {

inline constexpr double kButterworthQ = 0.70710678118654752440;

struct Crossover {
  fft_core::design::StateVariableFilter a;
  fft_core::design::StateVariableFilter b;
};

struct CrossoverOutputs {
  double low;
  double high;
};

// Both filters at their construction defaults for the rate.
Crossover crossover_new(float sample_rate_hz);
// Tunes both filters to `freq_hz` at Q 1/sqrt(2).
void crossover_set(Crossover& c, double freq_hz);
// One sample; subnormal filter states are flushed after each step.
CrossoverOutputs crossover_split(Crossover& c, double x);
void crossover_reset(Crossover& c);

struct CrossoverPair {
  double low_hz;
  double high_hz;
  friend bool operator==(const CrossoverPair&, const CrossoverPair&) = default;
};

// The two crossover frequencies of a three-band kind made safe: the high one
// in [80, m] with m = min(0.45 x clamp(rate, 8000, 384000), 20000) (2800 when
// not finite, m = 20000 for a rate that is not finite), the low one in
// [30, min(high / 2^(1/6), 18000)] (180 when not finite), so they stay a
// sixth of an octave apart.
CrossoverPair band_crossover_limits(float sample_rate_hz, double low_hz, double high_hz);

struct BandSplitter {
  Crossover low;
  Crossover high;
  fft_core::design::StateVariableFilter compensation;  // all-pass at the high crossover
};

struct Bands {
  double low;
  double mid;
  double high;
};

BandSplitter band_splitter_new(float sample_rate_hz, CrossoverPair freqs);
void band_splitter_set(BandSplitter& s, CrossoverPair freqs);
Bands band_splitter_split(BandSplitter& s, double x);
void band_splitter_reset(BandSplitter& s);

}  // namespace fx_core::studio

#pragma once
// A smoothed low-cut / high-cut pair of one-pole (trapezoidal) sections for
// sidechains and wet signals. Enabling or disabling a section fades it in or
// out over a 12 ms glide instead of clicking; a section that has faded out
// passes its frame bit-exact. Audio-thread safe: nothing allocates.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "fx-core/dynamics/smoother.hpp"

namespace fx_core::filters {

struct CutFilterSection {
  std::array<double, 2> state{};   // left, right
  dynamics::Smoother coefficient;  // G = g / (1 + g)
  dynamics::Smoother enable;       // 0 .. 1, target 0 or 1
};

struct CutFilterPair {
  CutFilterSection low_cut;
  CutFilterSection high_cut;
  double sample_rate_hz = 48000.0;
};

// Both sections off, all states and coefficients 0.
CutFilterPair cut_filter_pair_new(double sample_rate_hz);

// A positive finite frequency enables a section (clamped to
// [10, 0.45 * rate]); 0, negative or non-finite disables it. Without glide
// both sections jump to their targets and their states are cleared.
void cut_filter_pair_set(CutFilterPair& pair, bool glide, double low_cut_hz, double high_cut_hz);

// Runs one section on a frame in place. Callers run the low cut with
// `highpass` set, then the high cut without it. The frame must be finite
// (the detectors that use the pair zero non-finite samples first).
void cut_filter_pair_process(CutFilterSection& section, double& left, double& right, bool highpass);

// One channel of a section's step, at glide position d and coefficient g.
inline double cut_section_sample(double& state, double x, double d, double g, bool highpass) {
  const double v = (x - state) * g;
  const double lp = state + v;
  const double next = lp + v;
  state = std::fabs(next) < 1e-24 ? 0.0 : next;
  const double filtered = highpass ? x - lp : lp;
  return d == 1.0 ? filtered : x + d * (filtered - x);
}

// cut_section_sample on both channels of the section, in the two lanes of
// one vector.
inline void cut_section_sample_pair(CutFilterSection& s, double& left, double& right, double d, double g,
                                    bool highpass) {
  using D2 = double __attribute__((vector_size(16)));
  using I2 = long long __attribute__((vector_size(16)));
  const D2 x = {left, right};
  const D2 state = {s.state[0], s.state[1]};
  const D2 v = (x - state) * g;
  const D2 lp = state + v;
  const D2 next = lp + v;
  const D2 magnitude =
      reinterpret_cast<D2>(reinterpret_cast<I2>(next) & I2{0x7fffffffffffffffLL, 0x7fffffffffffffffLL});
  const D2 kept = magnitude < 1e-24 ? D2{} : next;
  s.state = {kept[0], kept[1]};
  const D2 filtered = highpass ? x - lp : lp;
  const D2 y = d == 1.0 ? filtered : x + d * (filtered - x);
  left = y[0];
  right = y[1];
}

// Steps the section's glides; false (and a cleared section) once it has
// faded out.
inline bool cut_section_running(CutFilterSection& s, double& d, double& g) {
  d = dynamics::smoother_step(s.enable);
  if (s.enable.target == 0.0 && d <= 1e-10) {
    s.state = {};
    s.enable.current = 0.0;
    s.enable.target = 0.0;
    return false;
  }
  g = dynamics::smoother_step(s.coefficient);
  return true;
}

// A section that is off, faded out and cleared: running it changes
// nothing.
inline bool cut_section_idle(const CutFilterSection& s) {
  const auto positive_zero = [](double v) { return std::bit_cast<std::uint64_t>(v) == 0; };
  return s.enable.target == 0.0 && positive_zero(s.enable.current) && positive_zero(s.state[0]) &&
         positive_zero(s.state[1]);
}

// Both sections on a frame whose channels are equal (and whose states are):
// the left channel's operations, with the right state kept equal to it.
inline void cut_filter_pair_process_mono(CutFilterPair& pair, double& sample) {
  double d = 0.0;
  double g = 0.0;
  if (cut_section_running(pair.low_cut, d, g)) {
    sample = cut_section_sample(pair.low_cut.state[0], sample, d, g, true);
    pair.low_cut.state[1] = pair.low_cut.state[0];
  }
  if (cut_section_running(pair.high_cut, d, g)) {
    sample = cut_section_sample(pair.high_cut.state[0], sample, d, g, false);
    pair.high_cut.state[1] = pair.high_cut.state[0];
  }
}

// Both sections: low cut (high-pass) then high cut (low-pass). Equal
// channels in equal states are computed once.
inline void cut_filter_pair_process_both(CutFilterPair& pair, double& left, double& right) {
  if (left == right && pair.low_cut.state[0] == pair.low_cut.state[1] &&
      pair.high_cut.state[0] == pair.high_cut.state[1]) {
    cut_filter_pair_process_mono(pair, left);
    right = left;
    return;
  }
  cut_filter_pair_process(pair.low_cut, left, right, true);
  cut_filter_pair_process(pair.high_cut, left, right, false);
}

// Jumps both sections to their targets and clears their states.
void cut_filter_pair_snap(CutFilterPair& pair);

}  // namespace fx_core::filters

/*
 * Sets up a pair of one-pole cut sections and turns frequencies into glide targets for their
 * coefficient and fade; the per-sample arithmetic comes from inline helpers that step those
 * glides.
 */
#include "fx-core/filters/cut_filter_pair.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx_core::filters {
namespace {

void set_section(CutFilterSection& s, double rate, bool glide, double freq_hz) {
  if (freq_hz > 0.0 && std::isfinite(freq_hz)) {
    s.enable.target = 1.0;
    // Staying at or below 0.45 of the rate keeps the tangent's argument under pi / 2. For 1000 Hz
    // at 48 kHz, g is about 0.0655 and the coefficient about 0.0615.
    const double f = std::min(std::max(freq_hz, 10.0), 0.45 * rate);
    const double g = std::tan(std::numbers::pi * f / rate);
    const double coefficient = g / (1.0 + g);
    if (std::isfinite(coefficient)) s.coefficient.target = coefficient;
  } else {
    // The coefficient target is left alone, so the section keeps its cutoff while it fades out.
    s.enable.target = 0.0;
  }
  if (!glide) {
    s.enable.current = s.enable.target;
    s.coefficient.current = s.coefficient.target;
    s.state = {};
  }
}

}  // namespace

CutFilterPair cut_filter_pair_new(double sample_rate_hz) {
  CutFilterPair pair;
  pair.sample_rate_hz = sample_rate_hz;
  double glide = 1.0;
  // At 48 kHz n is 576 samples, which gives a glide step of about 0.0017.
  const double n = std::max(sample_rate_hz, 1.0) * 0.012;
  if (std::isfinite(sample_rate_hz) && n > 2.220446049250313e-16) glide = 1.0 - std::exp(-1.0 / n);
  for (CutFilterSection* s : {&pair.low_cut, &pair.high_cut}) {
    s->state = {};
    s->coefficient = dynamics::Smoother{0.0, 0.0, glide};
    s->enable = dynamics::Smoother{0.0, 0.0, glide};
  }
  return pair;
}

void cut_filter_pair_set(CutFilterPair& pair, bool glide, double low_cut_hz, double high_cut_hz) {
  set_section(pair.low_cut, pair.sample_rate_hz, glide, low_cut_hz);
  set_section(pair.high_cut, pair.sample_rate_hz, glide, high_cut_hz);
}

void cut_filter_pair_process(CutFilterSection& s, double& left, double& right, bool highpass) {
  double d = 0.0;
  double g = 0.0;
  if (!cut_section_running(s, d, g)) return;
  cut_section_sample_pair(s, left, right, d, g, highpass);
}

void cut_filter_pair_snap(CutFilterPair& pair) {
  for (CutFilterSection* s : {&pair.low_cut, &pair.high_cut}) {
    dynamics::smoother_jump(s->enable);
    dynamics::smoother_jump(s->coefficient);
    s->state = {};
  }
}

}  // namespace fx_core::filters

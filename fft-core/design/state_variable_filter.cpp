/*
 * Tunes the state-variable filter and computes the bell curve for display. The setters clamp their
 * input and hand cutoff and damping to retune, which refreshes only what changed and leaves the
 * integrator states alone. The response function needs no filter: it repeats the bell's clamps and
 * evaluates the magnitude directly.
 */
#include "fft-core/design/state_variable_filter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/decibel.hpp"

namespace fft_core::design {
namespace {

double clamp_to(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

double filter_rate(float sample_rate_hz) {
  const double rate = static_cast<double>(sample_rate_hz);
  return std::isfinite(rate) ? std::max(rate, 8000.0) : 48000.0;
}

void update_coefficients(StateVariableFilter& f) {
  // Solves the zero-delay feedback loop once, so that svf_step needs no division. With g and k
  // positive the divisor exceeds 1.
  f.a1 = 1.0 / (1.0 + f.g * (f.g + f.k));
  f.a2 = f.g * f.a1;
  f.a3 = f.g * f.a2;
}

// Stores cutoff and k; recomputes the tangent only for a new cutoff.
void retune(StateVariableFilter& f, double cutoff_hz, double k) {
  if (cutoff_hz == f.cutoff_hz && k == f.k) return;
  if (cutoff_hz != f.cutoff_hz) {
    f.cutoff_hz = cutoff_hz;
    f.g = std::tan(std::numbers::pi * cutoff_hz / f.sample_rate_hz);
  }
  f.k = k;
  update_coefficients(f);
}

}  // namespace

StateVariableFilter svf_new(float sample_rate_hz) {
  StateVariableFilter f;
  f.sample_rate_hz = filter_rate(sample_rate_hz);
  f.cutoff_hz = std::min(0.45 * f.sample_rate_hz, 1000.0);
  f.k = 1.0;
  // The tangent must be set here: a first setter call asking for this same cutoff would make
  // retune skip it and leave g at 0.
  f.g = std::tan(std::numbers::pi * f.cutoff_hz / f.sample_rate_hz);
  update_coefficients(f);
  return f;
}

void svf_set_cutoff_q(StateVariableFilter& f, double cutoff_hz, double q) {
  const double qc = clamp_to(std::isfinite(q) ? q : 1.0, 0.25, 32.0);
  const double fc = clamp_to(std::isfinite(cutoff_hz) ? cutoff_hz : 1000.0, 20.0, 0.45 * f.sample_rate_hz);
  retune(f, fc, 1.0 / qc);
}

double svf_set_bell(StateVariableFilter& f, double centre_hz, double q, double gain_db) {
  const double fc = clamp_to(std::isfinite(centre_hz) ? centre_hz : 1000.0, 20.0, 0.45 * f.sample_rate_hz);
  const double qc = clamp_to(std::isfinite(q) ? q : 1.0, 0.25, 32.0);
  const double gain = clamp_to(std::isfinite(gain_db) ? gain_db : 0.0, -48.0, 48.0);
  const double a = std::pow(10.0, gain * 0.025);
  // Gain alters only k, so a gain glide never costs a tangent. For 12 dB and Q 1, a is 1.995, k is
  // 0.501 and the returned factor is about 2.98.
  retune(f, fc, 1.0 / (qc * a));
  return a * a - 1.0;
}

double svf_bell_response_db(float sample_rate_hz, double centre_hz, double q, double gain_db, double freq_hz) {
  const double rate = filter_rate(sample_rate_hz);
  if (!std::isfinite(freq_hz) || freq_hz <= 0.0 || freq_hz >= 0.5 * rate) return 0.0;
  const double gain = clamp_to(std::isfinite(gain_db) ? gain_db : 0.0, -48.0, 48.0);
  const double qc = clamp_to(std::isfinite(q) ? q : 1.0, 0.25, 32.0);
  const double fc = clamp_to(std::isfinite(centre_hz) ? centre_hz : 1000.0, 20.0, 0.45 * rate);
  const double a = std::pow(10.0, gain / 40.0);
  const double g = std::tan(std::numbers::pi * fc / rate);
  const double w = std::tan(std::numbers::pi * freq_hz / rate);
  // Zero at the centre, where the ratio below becomes a squared, the full bell gain. Far from it b
  // dominates both terms and the response nears 0 dB.
  const double b = (g + w) * (g - w);
  const double c = g * w / qc;
  return rk::gain_to_db_f64(std::hypot(b, a * c) / std::hypot(b, c / a));
}

}  // namespace fft_core::design

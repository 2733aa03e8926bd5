/*
 * Measures how strong a chosen frequency is in a block of samples, and searches a range for the
 * strongest one. Samples are windowed once and then probed by a two-state recursion, one pass per
 * frequency. Powers are not normalised, so they compare only between blocks of equal length.
 */
#pragma once
// Spectral probes for the pitch tests: Hann-windowed single-frequency
// power (Goertzel) and the strongest frequency within a range.
#include <cmath>
#include <numbers>
#include <vector>

namespace octave_test {

inline std::vector<double> hann_windowed(const std::vector<float>& x) {
  std::vector<double> w(x.size());
  const double n = static_cast<double>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Dividing by n rather than n - 1 makes the window periodic: four samples get weights 0, 0.5,
    // 1 and 0.5.
    w[i] = (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n)) * x[i];
  }
  return w;
}

inline double windowed_power_at(const std::vector<double>& xw, double freq_hz, double rate_hz) {
  const double coeff = 2.0 * std::cos(2.0 * std::numbers::pi * freq_hz / rate_hz);
  double s1 = 0.0, s2 = 0.0;
  for (double v : xw) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude comes straight from the last two states, without a complex value. The
  // frequency need not fall on a whole number of cycles.
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

inline double power_at(const std::vector<float>& x, double freq_hz, double rate_hz) {
  return windowed_power_at(hann_windowed(x), freq_hz, rate_hz);
}

// Coarse 1 Hz scan, then 0.05 Hz around the best coarse point.
inline double dominant_hz(const std::vector<float>& samples, double lo_hz, double hi_hz, double rate_hz) {
  const std::vector<double> x = hann_windowed(samples);
  const auto power_at = [&](const std::vector<double>& xw, double f, double r) { return windowed_power_at(xw, f, r); };
  // Power is not negative for real input, so -1 lets the first point win. Silence therefore
  // returns lo_hz.
  double best = lo_hz, best_p = -1.0;
  for (double f = lo_hz; f <= hi_hz; f += 1.0) {
    const double p = power_at(x, f, rate_hz);
    if (p > best_p) best_p = p, best = f;
  }
  // The centre is fixed because best changes inside the fine loop. That loop may look up to 1 Hz
  // outside the given range.
  const double centre = best;
  for (double f = centre - 1.0; f <= centre + 1.0; f += 0.05) {
    const double p = power_at(x, f, rate_hz);
    if (p > best_p) best_p = p, best = f;
  }
  return best;
}

}  // namespace octave_test

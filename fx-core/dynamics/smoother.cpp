/*
 * Turns a time constant in milliseconds into a one-pole coefficient, falling back to 1, an
 * immediate jump, when the time is zero or an input is not finite.
 */
#include "fx-core/dynamics/smoother.hpp"

#include <algorithm>

namespace fx_core::dynamics {

double smoother_coefficient_ms(double ms, double sample_rate_hz) {
  if (!std::isfinite(ms) || !std::isfinite(sample_rate_hz)) return 1.0;
  // For 10 ms at 48000 Hz, n is 480 and the coefficient about 0.00208.
  const double n = std::max(sample_rate_hz, 1.0) * std::max(ms, 0.0) * 0.001;
  if (n > 2.220446049250313e-16 && std::isfinite(n)) return 1.0 - std::exp(-1.0 / n);
  return 1.0;
}

Smoother smoother_new_ms(double start, double ms, double sample_rate_hz) {
  const double v = std::isfinite(start) ? start : 0.0;
  return Smoother{v, v, smoother_coefficient_ms(ms, sample_rate_hz)};
}

}  // namespace fx_core::dynamics

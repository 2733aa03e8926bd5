#pragma once
// One-pole parameter smoother in double precision. A coefficient of 1 makes
// the value jump to its target. Stepping is inline and allocation-free; it
// runs per sample on the audio thread.
#include <bit>
#include <cmath>
#include <cstdint>

namespace fx_core::dynamics {

struct Smoother {
  double current = 0.0;
  double target = 0.0;
  double coefficient = 1.0;  // 0 < c <= 1
};

// Per-sample coefficient for a time constant of `ms` at `sample_rate_hz`:
// 1 - exp(-1/n) with n = max(rate, 1) * max(ms, 0) / 1000 samples, or 1 for
// a zero or non-finite time or rate. A non-finite start value becomes 0.
Smoother smoother_new_ms(double start, double ms, double sample_rate_hz);

// Coefficient alone, by the same rule.
double smoother_coefficient_ms(double ms, double sample_rate_hz);

// One step toward the target; returns the new current value. An infinite
// target is approached as c * target + (1 - c) * current.
inline double smoother_step(Smoother& s) {
  if (s.coefficient == 1.0) {
    s.current = s.target;
    return s.current;
  }
  const double d = s.target - s.current;
  if (std::isfinite(d)) {
    s.current = s.current + s.coefficient * d;
  } else {
    s.current = s.coefficient * s.target + (1.0 - s.coefficient) * s.current;
  }
  return s.current;
}

// A smoother step that snaps exactly onto a finite target once within 1e-7.
inline double glide_step(Smoother& s) {
  smoother_step(s);
  if (std::isfinite(s.target) && std::fabs(s.current - s.target) < 1e-7) s.current = s.target;
  return s.current;
}

inline float glide_step_f32(Smoother& s) { return static_cast<float>(glide_step(s)); }

// The current value jumps to the target.
inline void smoother_jump(Smoother& s) { s.current = s.target; }

// True when a step leaves the current value as it is, bit for bit (on its
// target, or stalled a rounding step short of it): every step from here
// returns the current value.
inline bool smoother_at_rest(const Smoother& s) {
  Smoother next = s;
  return std::bit_cast<std::uint64_t>(smoother_step(next)) == std::bit_cast<std::uint64_t>(s.current);
}

}  // namespace fx_core::dynamics

#pragma once
// The linear trapezoidal (zero-delay-feedback) state-variable filter with
// low, band and high outputs, and the closed-form bell response that the
// user interface draws.
//
// A filter is created once at its owner's rate and retuned in place; the
// setters skip the tangent and coefficient work when the clamped inputs are
// unchanged, so they may run per sample on the audio thread. Nothing here
// allocates.

namespace fft_core::design {

struct StateVariableFilter {
  double sample_rate_hz = 48000.0;
  double cutoff_hz = 1000.0;  // redesign cache
  double k = 1.0;             // damping: 1/Q, or 1/(Q*A) for the bell
  double g = 0.0;             // tan(pi * cutoff / rate)
  double a1 = 0.0;
  double a2 = 0.0;
  double a3 = 0.0;
  double ic1 = 0.0;
  double ic2 = 0.0;
  friend bool operator==(const StateVariableFilter&, const StateVariableFilter&) = default;
};

struct SvfOutputs {
  double low;
  double band;
  double high;
};

// Rate max(rate, 8000) when finite, else 48000; cutoff 1000 Hz, Q 1.
StateVariableFilter svf_new(float sample_rate_hz);

// Cutoff clamped to [20, 0.45 * rate] (non-finite: 1000 Hz), Q to [0.25, 32]
// (non-finite: 1).
void svf_set_cutoff_q(StateVariableFilter& f, double cutoff_hz, double q);

// Bell: centre as the cutoff, gain clamped to +-48 dB (non-finite: 0 dB),
// k = 1/(Q*A) with A = 10^(gain/40). Returns the band mix factor A^2 - 1; the
// bell output is x + (A^2 - 1) * k * band.
double svf_set_bell(StateVariableFilter& f, double centre_hz, double q, double gain_db);

// Magnitude in dB of a bell at `freq_hz`; 0 dB when the frequency is not
// finite, not above 0 or not below half the rate.
double svf_bell_response_db(float sample_rate_hz, double centre_hz, double q, double gain_db, double freq_hz);

// Clears the integrator states; the coefficients stay.
inline void svf_reset(StateVariableFilter& f) {
  f.ic1 = 0.0;
  f.ic2 = 0.0;
}

inline SvfOutputs svf_step(StateVariableFilter& f, double x) {
  const double d = x - f.ic2;
  const double band = f.a1 * f.ic1 + f.a2 * d;
  const double low = f.ic2 + f.a2 * f.ic1 + f.a3 * d;
  f.ic1 = 2.0 * band - f.ic1;
  f.ic2 = 2.0 * low - f.ic2;
  return SvfOutputs{low, band, x - f.k * band - low};
}

// Sets an integrator state that became subnormal to 0 (the users say when).
inline void svf_flush_subnormal(StateVariableFilter& f) {
  constexpr double kMinNormal = 2.2250738585072014e-308;
  if (f.ic1 != 0.0 && f.ic1 < kMinNormal && f.ic1 > -kMinNormal) f.ic1 = 0.0;
  if (f.ic2 != 0.0 && f.ic2 < kMinNormal && f.ic2 > -kMinNormal) f.ic2 = 0.0;
}

}  // namespace fft_core::design

/*
 * Turns a frequency, gain and Q into the coefficients of one second-order section. prepare_band
 * does the trigonometry on clamped values, then a design formula combines it with the gain, if it
 * uses one, and normalise divides by a0. Unusable input leaves the band invalid or fails
 * band_amplitude, and the design then returns default coefficients, which pass the signal through.
 */
#include "fft-core/design/biquad.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fft_core::design {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// A NaN comes out of both comparisons unchanged, so callers must reject non-finite values first.
double clamp_to(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

BiquadCoefficients normalise(double b0, double b1, double b2, double a0, double a1, double a2) {
  return BiquadCoefficients{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

PreparedBand prepare_band(double freq_hz, double sample_rate_hz, double q) {
  if (!std::isfinite(sample_rate_hz) || !std::isfinite(freq_hz) || !std::isfinite(q)) return {};
  const double fs = std::max(sample_rate_hz, 1.0);
  // Holds w0 above 0 and below pi, so that its sine, and with it alpha, stays positive. At 48000
  // Hz the limits are 0.048 Hz and 23952 Hz.
  const double f = clamp_to(freq_hz, std::max(1e-6 * fs, 1e-4), 0.499 * fs);
  const double qc = clamp_to(q, 1e-4, 1e4);
  const double w0 = kTwoPi * f / fs;
  PreparedBand band;
  band.c = std::cos(w0);
  band.alpha = std::sin(w0) / (2.0 * qc);
  band.valid = true;
  return band;
}

namespace {

// A = 10^(gain / 40) of the clamped gain, as e^(gain ln 10 / 40): an
// exponential costs a fraction of a power, and the two differ by a few units
// in the last place of a double, far below what the single-precision
// coefficients keep. False (the caller then returns identity) when the band
// or the gain is not usable.
bool band_amplitude(const PreparedBand& band, double gain_db, double& a) {
  if (!band.valid || !std::isfinite(gain_db)) return false;
  // The square root of the linear gain: 20 dB gives 3.162, whose square is 10. The clamp bounds it
  // to 0.001..1000.
  a = std::exp(clamp_to(gain_db, -120.0, 120.0) * (std::numbers::ln10 / 40.0));
  return true;
}

}  // namespace

BiquadCoefficients design_peak(const PreparedBand& f, double gain_db) {
  double a = 1.0;
  if (!band_amplitude(f, gain_db, a)) return {};
  // At the centre frequency the ratio reduces to (alpha * a) / (alpha / a), a gain of a squared.
  // At 0 dB both polynomials are equal and the section is neutral.
  return normalise(1.0 + f.alpha * a, -2.0 * f.c, 1.0 - f.alpha * a, 1.0 + f.alpha / a, -2.0 * f.c, 1.0 - f.alpha / a);
}

BiquadCoefficients design_low_shelf(const PreparedBand& f, double gain_db) {
  double a = 1.0;
  if (!band_amplitude(f, gain_db, a)) return {};
  // Only t carries Q, which shapes the transition; the gain is a squared at 0 Hz and 1 at half the
  // rate whatever t is.
  const double t = 2.0 * std::sqrt(a) * f.alpha;
  return normalise(a * ((a + 1.0) - (a - 1.0) * f.c + t), 2.0 * a * ((a - 1.0) - (a + 1.0) * f.c),
                   a * ((a + 1.0) - (a - 1.0) * f.c - t), (a + 1.0) + (a - 1.0) * f.c + t,
                   -2.0 * ((a - 1.0) + (a + 1.0) * f.c), (a + 1.0) + (a - 1.0) * f.c - t);
}

BiquadCoefficients design_high_shelf(const PreparedBand& f, double gain_db) {
  double a = 1.0;
  if (!band_amplitude(f, gain_db, a)) return {};
  const double t = 2.0 * std::sqrt(a) * f.alpha;
  // The low shelf with f.c and both middle terms negated, which mirrors the response: gain 1 at 0
  // Hz, a squared at half the rate.
  return normalise(a * ((a + 1.0) + (a - 1.0) * f.c + t), -2.0 * a * ((a - 1.0) + (a + 1.0) * f.c),
                   a * ((a + 1.0) + (a - 1.0) * f.c - t), (a + 1.0) - (a - 1.0) * f.c + t,
                   2.0 * ((a - 1.0) - (a + 1.0) * f.c), (a + 1.0) - (a - 1.0) * f.c - t);
}

BiquadCoefficients design_peak(double freq_hz, double gain_db, double sample_rate_hz, double q) {
  return design_peak(prepare_band(freq_hz, sample_rate_hz, q), gain_db);
}

BiquadCoefficients design_low_shelf(double freq_hz, double gain_db, double sample_rate_hz, double q) {
  return design_low_shelf(prepare_band(freq_hz, sample_rate_hz, q), gain_db);
}

BiquadCoefficients design_high_shelf(double freq_hz, double gain_db, double sample_rate_hz, double q) {
  return design_high_shelf(prepare_band(freq_hz, sample_rate_hz, q), gain_db);
}

BiquadCoefficients design_lowpass(double freq_hz, double sample_rate_hz, double q) {
  const PreparedBand f = prepare_band(freq_hz, sample_rate_hz, q);
  if (!f.valid) return {};
  // Gain is 1 at 0 Hz, 0 at half the rate and the clamped Q at the clamped frequency.
  return normalise((1.0 - f.c) / 2.0, 1.0 - f.c, (1.0 - f.c) / 2.0, 1.0 + f.alpha, -2.0 * f.c, 1.0 - f.alpha);
}

BiquadCoefficients design_highpass(double freq_hz, double sample_rate_hz, double q) {
  const PreparedBand f = prepare_band(freq_hz, sample_rate_hz, q);
  if (!f.valid) return {};
  return normalise((1.0 + f.c) / 2.0, -(1.0 + f.c), (1.0 + f.c) / 2.0, 1.0 + f.alpha, -2.0 * f.c, 1.0 - f.alpha);
}

// Narrowing must follow the whole design: 1 - cos(w0) is only about 3.4e-6 for 20 Hz at 48000 Hz
// and would lose most of its digits in float.
BiquadCoefficientsF32 narrow(const BiquadCoefficients& c) {
  return BiquadCoefficientsF32{static_cast<float>(c.b0), static_cast<float>(c.b1), static_cast<float>(c.b2),
                               static_cast<float>(c.a1), static_cast<float>(c.a2)};
}

BiquadCoefficientsF32 design_peak_f32(float freq_hz, float gain_db, float sample_rate_hz, float q) {
  return narrow(design_peak(freq_hz, gain_db, sample_rate_hz, q));
}

BiquadCoefficientsF32 design_low_shelf_f32(float freq_hz, float gain_db, float sample_rate_hz, float q) {
  return narrow(design_low_shelf(freq_hz, gain_db, sample_rate_hz, q));
}

BiquadCoefficientsF32 design_high_shelf_f32(float freq_hz, float gain_db, float sample_rate_hz, float q) {
  return narrow(design_high_shelf(freq_hz, gain_db, sample_rate_hz, q));
}

BiquadCoefficients design_biquad(const BiquadDesign& d, double sample_rate_hz) {
  switch (d.kind) {
    case BiquadKind::kLowShelf: return design_low_shelf(d.freq_hz, d.gain_db, sample_rate_hz, d.q);
    case BiquadKind::kHighShelf: return design_high_shelf(d.freq_hz, d.gain_db, sample_rate_hz, d.q);
    case BiquadKind::kLowpass: return design_lowpass(d.freq_hz, sample_rate_hz, d.q);
    case BiquadKind::kHighpass: return design_highpass(d.freq_hz, sample_rate_hz, d.q);
    // Also serves kPeak itself. A NaN gain makes peak and shelves identity but leaves lowpass and
    // highpass unaffected, as they never receive it.
    default: return design_peak(d.freq_hz, d.gain_db, sample_rate_hz, d.q);
  }
}

}  // namespace fft_core::design

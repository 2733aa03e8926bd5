#include "fft-core/design/biquad.hpp"

#include <algorithm>
#include <cmath>

namespace fft_core::design {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Shared front of every design: the clamped frequency's cos/sin, alpha and A.
struct Front {
  double c;
  double s;
  double alpha;
  double a;
};

double clamp_to(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// False when the inputs are not finite (the caller then returns identity).
bool front(double freq_hz, double gain_db, double sample_rate_hz, double q, bool uses_gain, Front& out) {
  if (!std::isfinite(sample_rate_hz) || !std::isfinite(freq_hz) || !std::isfinite(q)) return false;
  if (uses_gain && !std::isfinite(gain_db)) return false;
  const double fs = std::max(sample_rate_hz, 1.0);
  const double f = clamp_to(freq_hz, std::max(1e-6 * fs, 1e-4), 0.499 * fs);
  const double qc = clamp_to(q, 1e-4, 1e4);
  const double gain = uses_gain ? clamp_to(gain_db, -120.0, 120.0) : 0.0;
  const double w0 = kTwoPi * f / fs;
  out.c = std::cos(w0);
  out.s = std::sin(w0);
  out.alpha = out.s / (2.0 * qc);
  out.a = std::pow(10.0, gain / 40.0);
  return true;
}

BiquadCoefficients normalise(double b0, double b1, double b2, double a0, double a1, double a2) {
  return BiquadCoefficients{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

BiquadCoefficients design_peak(double freq_hz, double gain_db, double sample_rate_hz, double q) {
  Front f{};
  if (!front(freq_hz, gain_db, sample_rate_hz, q, true, f)) return {};
  return normalise(1.0 + f.alpha * f.a, -2.0 * f.c, 1.0 - f.alpha * f.a, 1.0 + f.alpha / f.a, -2.0 * f.c,
                   1.0 - f.alpha / f.a);
}

BiquadCoefficients design_low_shelf(double freq_hz, double gain_db, double sample_rate_hz, double q) {
  Front f{};
  if (!front(freq_hz, gain_db, sample_rate_hz, q, true, f)) return {};
  const double a = f.a;
  const double t = 2.0 * std::sqrt(a) * f.alpha;
  return normalise(a * ((a + 1.0) - (a - 1.0) * f.c + t), 2.0 * a * ((a - 1.0) - (a + 1.0) * f.c),
                   a * ((a + 1.0) - (a - 1.0) * f.c - t), (a + 1.0) + (a - 1.0) * f.c + t,
                   -2.0 * ((a - 1.0) + (a + 1.0) * f.c), (a + 1.0) + (a - 1.0) * f.c - t);
}

BiquadCoefficients design_high_shelf(double freq_hz, double gain_db, double sample_rate_hz, double q) {
  Front f{};
  if (!front(freq_hz, gain_db, sample_rate_hz, q, true, f)) return {};
  const double a = f.a;
  const double t = 2.0 * std::sqrt(a) * f.alpha;
  return normalise(a * ((a + 1.0) + (a - 1.0) * f.c + t), -2.0 * a * ((a - 1.0) + (a + 1.0) * f.c),
                   a * ((a + 1.0) + (a - 1.0) * f.c - t), (a + 1.0) - (a - 1.0) * f.c + t,
                   2.0 * ((a - 1.0) - (a + 1.0) * f.c), (a + 1.0) - (a - 1.0) * f.c - t);
}

BiquadCoefficients design_lowpass(double freq_hz, double sample_rate_hz, double q) {
  Front f{};
  if (!front(freq_hz, 0.0, sample_rate_hz, q, false, f)) return {};
  return normalise((1.0 - f.c) / 2.0, 1.0 - f.c, (1.0 - f.c) / 2.0, 1.0 + f.alpha, -2.0 * f.c, 1.0 - f.alpha);
}

BiquadCoefficients design_highpass(double freq_hz, double sample_rate_hz, double q) {
  Front f{};
  if (!front(freq_hz, 0.0, sample_rate_hz, q, false, f)) return {};
  return normalise((1.0 + f.c) / 2.0, -(1.0 + f.c), (1.0 + f.c) / 2.0, 1.0 + f.alpha, -2.0 * f.c, 1.0 - f.alpha);
}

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
    case BiquadKind::kLowShelf:
      return design_low_shelf(d.freq_hz, d.gain_db, sample_rate_hz, d.q);
    case BiquadKind::kHighShelf:
      return design_high_shelf(d.freq_hz, d.gain_db, sample_rate_hz, d.q);
    case BiquadKind::kLowpass:
      return design_lowpass(d.freq_hz, sample_rate_hz, d.q);
    case BiquadKind::kHighpass:
      return design_highpass(d.freq_hz, sample_rate_hz, d.q);
    default:
      return design_peak(d.freq_hz, d.gain_db, sample_rate_hz, d.q);
  }
}

}  // namespace fft_core::design

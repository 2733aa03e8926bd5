#pragma once
// Second-order section designs (peaking EQ, shelves, lowpass, highpass),
// computed in double precision and normalised so that a0 = 1.
//
// Every design is pure and allocation-free, so it may run on the audio
// thread while parameters glide. A non-finite rate, frequency, Q or (for the
// peak and shelves) gain gives the identity section (1, 0, 0, 0, 0);
// out-of-range values are clamped silently.
#include <cstdint>

namespace fft_core::design {

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoefficients {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
  friend bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

struct BiquadCoefficientsF32 {
  float b0 = 1.0f;
  float b1 = 0.0f;
  float b2 = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;
  friend bool operator==(const BiquadCoefficientsF32&, const BiquadCoefficientsF32&) = default;
};

// Any value outside 0..4 designs a peak.
enum class BiquadKind : std::uint8_t {
  kPeak = 0,
  kLowShelf = 1,
  kHighShelf = 2,
  kLowpass = 3,
  kHighpass = 4,
};

// Lowpass and highpass ignore the gain.
struct BiquadDesign {
  double freq_hz = 1000.0;
  double gain_db = 0.0;
  double q = 0.707;
  BiquadKind kind = BiquadKind::kPeak;
};

// Direct Form I history of one channel.
struct BiquadHistory {
  double x1 = 0.0;
  double x2 = 0.0;
  double y1 = 0.0;
  double y2 = 0.0;
};

// The half of a design that does not depend on the gain: the cosine of the
// clamped frequency and alpha (its sine over twice the clamped Q). A band
// whose frequency, Q and rate stay fixed prepares it once and then designs
// each new gain with the overloads below, which give exactly the
// coefficients of the full designs (those run the same code). Not valid
// (every design from it is identity) when the rate, frequency or Q is not
// finite.
struct PreparedBand {
  double c = 1.0;
  double alpha = 0.0;
  bool valid = false;
};

PreparedBand prepare_band(double freq_hz, double sample_rate_hz, double q);
BiquadCoefficients design_peak(const PreparedBand& band, double gain_db);
BiquadCoefficients design_low_shelf(const PreparedBand& band, double gain_db);
BiquadCoefficients design_high_shelf(const PreparedBand& band, double gain_db);

BiquadCoefficients design_peak(double freq_hz, double gain_db, double sample_rate_hz, double q);
BiquadCoefficients design_low_shelf(double freq_hz, double gain_db, double sample_rate_hz, double q);
BiquadCoefficients design_high_shelf(double freq_hz, double gain_db, double sample_rate_hz, double q);
BiquadCoefficients design_lowpass(double freq_hz, double sample_rate_hz, double q);
BiquadCoefficients design_highpass(double freq_hz, double sample_rate_hz, double q);

// The f32 arguments are widened, the f64 design runs, each coefficient is
// narrowed.
BiquadCoefficientsF32 design_peak_f32(float freq_hz, float gain_db, float sample_rate_hz, float q);
BiquadCoefficientsF32 design_low_shelf_f32(float freq_hz, float gain_db, float sample_rate_hz, float q);
BiquadCoefficientsF32 design_high_shelf_f32(float freq_hz, float gain_db, float sample_rate_hz, float q);

BiquadCoefficients design_biquad(const BiquadDesign& design, double sample_rate_hz);

BiquadCoefficientsF32 narrow(const BiquadCoefficients& c);

// One Direct Form I step:
// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2; the history shifts.
inline double biquad_step(const BiquadCoefficients& c, BiquadHistory& h, double x) {
  const double y = c.b0 * x + c.b1 * h.x1 + c.b2 * h.x2 - c.a1 * h.y1 - c.a2 * h.y2;
  h.x2 = h.x1;
  h.x1 = x;
  h.y2 = h.y1;
  h.y1 = y;
  return y;
}

}  // namespace fft_core::design

/*
 * Measures the spectrum by direct summation and applies a single gain to all samples, so the level
 * changes but the spectrum's shape does not. The peak is taken over all points, the median over
 * the band only. The work is points times samples: 257 x 2400 = 616,800 steps for a 2400-sample
 * response.
 */
#include "fx-core/cabinet/normalize.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fx_core::cabinet {
namespace {

constexpr std::size_t kPoints = 257;
constexpr double kFloor = 1.1920928955078125e-7;  // 2^-23
constexpr double kMaxPeak = 3.5;

std::size_t band_index(double freq_hz, double nyquist_hz) {
  return static_cast<std::size_t>(std::round(freq_hz / nyquist_hz * 256.0));
}

}  // namespace

void cabinet_magnitudes(std::span<const float> response, std::span<double> out) {
  for (std::size_t a = 0; a < kPoints && a < out.size(); ++a) {
    const double omega = static_cast<double>(a) * M_PI / 256.0;
    const double cos_w = std::cos(omega);
    const double sin_w = std::sin(omega);
    double c = 1.0;
    double s = 0.0;
    double re = 0.0;
    double im = 0.0;
    for (float x : response) {
      // c and s are the cosine and sine of omega times the sample index, advanced by angle
      // addition. Both new values must come from the old pair before either is overwritten.
      re += x * c;
      im -= x * s;
      const double next_s = s * cos_w + c * sin_w;
      const double next_c = c * cos_w - s * sin_w;
      s = next_s;
      c = next_c;
    }
    out[a] = std::sqrt(re * re + im * im);
  }
}

void normalize_cabinet_ir(std::span<float> response, std::uint32_t sample_rate_hz) {
  if (response.empty()) {
    return;
  }
  std::array<double, kPoints> magnitudes{};
  cabinet_magnitudes(response, magnitudes);
  double peak = 0.0;
  for (double m : magnitudes) {
    peak = std::max(peak, m);
  }
  if (peak <= kFloor) {
    return;
  }
  const double nyquist = std::max<double>(sample_rate_hz, 8000.0) / 2.0;
  std::size_t lo = band_index(150.0, nyquist);
  // Leaves out DC and keeps lo + 1 inside the array, so the band has at least two points even at
  // very high rates.
  lo = std::min<std::size_t>(std::max<std::size_t>(lo, 1), 254);
  const std::size_t hi = band_index(4000.0, nyquist);
  const std::size_t end = lo >= hi ? lo + 1 : std::min<std::size_t>(hi, 256);
  // The end point is included: at 48000 Hz the band is points 2 to 43, 42 values, and the median
  // is the upper middle one, band[21].
  std::vector<double> band(magnitudes.begin() + static_cast<std::ptrdiff_t>(lo),
                           magnitudes.begin() + static_cast<std::ptrdiff_t>(end) + 1);
  std::sort(band.begin(), band.end());
  const double median = band[band.size() / 2];
  double gain = 1.0 / std::max(median, kFloor);
  // With median 0.5 and peak 2, gain 2 would lift the peak to 4, so gain becomes 1.75 and the
  // median ends at 0.875.
  if (peak * gain > kMaxPeak) {
    gain = kMaxPeak / peak;
  }
  const auto g = static_cast<float>(gain);
  for (float& x : response) {
    x *= g;
  }
}

}  // namespace fx_core::cabinet

#pragma once
// Test-only reference reconstruction, independent of the code under test.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace test_signals {

// The test's own reconstruction: 16x oversampling with a Kaiser-windowed
// sinc (beta 10, 64 taps each side), independent of the limiter's table.
inline double oversampled_peak(const std::vector<float>& x, std::size_t first, std::size_t last) {
  constexpr int kHalf = 64;
  constexpr int kOver = 16;
  const double beta = 10.0;
  const double norm = std::cyl_bessel_i(0.0, beta);
  std::vector<double> kernel(kOver * (2 * kHalf + 1));
  for (int k = 0; k < kOver; ++k) {
    for (int m = -kHalf; m <= kHalf; ++m) {
      const double t = static_cast<double>(k) / kOver - m;
      const double s = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      const double r = t / (kHalf + 1.0);
      const double w = std::fabs(r) >= 1.0 ? 0.0 : std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / norm;
      kernel[k * (2 * kHalf + 1) + (m + kHalf)] = s * w;
    }
  }
  double peak = 0.0;
  for (std::size_t n = first; n < last; ++n) {
    for (int k = 0; k < kOver; ++k) {
      double y = 0.0;
      for (int m = -kHalf; m <= kHalf; ++m) y += x[n + m] * kernel[k * (2 * kHalf + 1) + (m + kHalf)];
      peak = std::max(peak, std::fabs(y));
    }
  }
  return peak;
}

}  // namespace test_signals

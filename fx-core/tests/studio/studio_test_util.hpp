#pragma once
// Signal helpers for the studio effect tests: tones, levels and the
// response of a sampled impulse response at one frequency.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "fx-core/tests/time_space_test_util.hpp"

namespace studio_test {

inline std::vector<float> sine(std::size_t n, double freq_hz, double rate_hz, double amplitude = 1.0) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] =
        static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / rate_hz));
  }
  return v;
}

inline double rms(std::span<const float> v) {
  double sum = 0.0;
  for (float x : v) sum += static_cast<double>(x) * x;
  return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// The response of an impulse response at one frequency (a single DFT bin).
inline std::complex<double> response_at(std::span<const double> ir, double freq_hz, double rate_hz) {
  std::complex<double> sum{0.0, 0.0};
  const double w = -2.0 * std::numbers::pi * freq_hz / rate_hz;
  for (std::size_t n = 0; n < ir.size(); ++n) sum += ir[n] * std::polar(1.0, w * static_cast<double>(n));
  return sum;
}

// Log-spaced frequencies from `lo` to `hi` inclusive.
inline std::vector<double> log_frequencies(double lo, double hi, std::size_t count) {
  std::vector<double> f(count);
  for (std::size_t i = 0; i < count; ++i) {
    f[i] = lo * std::pow(hi / lo, static_cast<double>(i) / static_cast<double>(count - 1));
  }
  return f;
}

// Feeds `frames` of uncorrelated stereo noise through `process(left, right)`
// (returning a frame with .left and .right) and asserts that every frame
// comes out bit for bit as it went in.
template <class Process>
void expect_passes_bit_exact(Process&& process, std::size_t frames) {
  const auto l = time_space_test::noise(frames, 101);
  const auto r = time_space_test::noise(frames, 102);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto o = process(l[i], r[i]);
    ASSERT_EQ(o.left, l[i]) << i;
    ASSERT_EQ(o.right, r[i]) << i;
  }
}

}  // namespace studio_test

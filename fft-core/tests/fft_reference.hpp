/*
 * Computes the expected spectra by the direct sum in double precision and reduces the distance
 * from a float result to one relative figure. Both directions are unscaled, so a caller testing a
 * scaled inverse has to divide by N itself.
 */
#pragma once
// Double-precision reference DFT and error measures for the transform tests.
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "tools/test-support/noise.hpp"

namespace fft_test {

// Direct O(N^2) DFT in double precision with an exact-index twiddle table.
inline std::vector<std::complex<double>> reference_dft(std::span<const float> re, std::span<const float> im,
                                                       bool inverse) {
  // The length comes from re alone, so im must hold at least as many values.
  const std::size_t n = re.size();
  std::vector<std::complex<double>> twiddle(n);
  const double sign = inverse ? 1.0 : -1.0;
  // Each root comes from its own cos and sin call, so no rounding error builds up along the table.
  for (std::size_t m = 0; m < n; ++m) {
    const double angle = sign * 2.0 * M_PI * static_cast<double>(m) / static_cast<double>(n);
    twiddle[m] = {std::cos(angle), std::sin(angle)};
  }
  std::vector<std::complex<double>> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    double sum_re = 0.0;
    double sum_im = 0.0;
    std::size_t index = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const double wr = twiddle[index].real();
      const double wi = twiddle[index].imag();
      sum_re += re[j] * wr - im[j] * wi;
      sum_im += re[j] * wi + im[j] * wr;
      // Keeps index = k * j mod n without a product. Since k < n, the sum stays below 2n and one
      // subtraction is enough. For n = 8, k = 3 it runs 0, 3, 6, 1, 4, 7, 2, 5.
      index += k;
      if (index >= n) {
        index -= n;
      }
    }
    out[k] = {sum_re, sum_im};
  }
  return out;
}

// sqrt(sum |got - want|^2 / sum |want|^2)
inline double relative_rms_error(std::span<const float> re, std::span<const float> im,
                                 const std::vector<std::complex<double>>& want) {
  // want sets the number of bins, so re and im must be at least that long. An all-zero want
  // divides by zero, giving NaN or infinity, which fails an upper-bound check.
  double err = 0.0;
  double ref = 0.0;
  for (std::size_t k = 0; k < want.size(); ++k) {
    // std::norm is the squared magnitude, so the root is taken once, on the ratio of the sums.
    err += std::norm(std::complex<double>(re[k], im[k]) - want[k]);
    ref += std::norm(want[k]);
  }
  return std::sqrt(err / ref);
}

inline std::vector<float> uniform_noise(std::size_t n, unsigned seed) { return test_signals::uniform_noise(n, seed); }

}  // namespace fft_test

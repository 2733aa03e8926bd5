/*
 * Removes the mean, applies the window and transforms a zero-padded copy, leaving the input
 * untouched. Magnitudes are not scaled by the size or window.
 */
#include "fft-core/fft/hann_magnitudes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "fft-core/fft/radix.hpp"

namespace fft_core::fft {

std::vector<float> hann_magnitudes(std::span<const float> samples, std::size_t size) {
  const std::size_t n = std::bit_ceil(std::max<std::size_t>(size, 2));
  std::vector<float> re(n, 0.0f), im(n, 0.0f);
  const std::size_t m = std::min(n, samples.size());
  // Without samples the mean would be 0 / 0, so silence is returned.
  if (m == 0) {
    return std::vector<float>(n / 2 + 1, 0.0f);
  }
  float sum = 0.0f;
  for (std::size_t i = 0; i < m; ++i) {
    sum += samples[i];
  }
  const float mean = sum / static_cast<float>(m);
  // The window spans the m samples, not n. A single sample avoids division by zero and yields all
  // zeros.
  const float denominator = m > 1 ? static_cast<float>(m - 1) : 1.0f;
  for (std::size_t i = 0; i < m; ++i) {
    const float window = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(i) / denominator);
    re[i] = (samples[i] - mean) * window;
  }
  fft_in_place(re, im, false);
  std::vector<float> magnitudes(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    magnitudes[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
  }
  return magnitudes;
}

}  // namespace fft_core::fft

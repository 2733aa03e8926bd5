#include "fft-core/fft/radix.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "fft-core/fft/fatal.hpp"

namespace fft_core::fft {
namespace {

void fft_radix2(std::span<float> re, std::span<float> im, float sign) {
  const std::size_t n = re.size();
  if (n <= 1) {
    return;
  }
  const std::size_t half = n / 2;
  std::vector<float> even_re(half, 0.0f), even_im(half, 0.0f), odd_re(half, 0.0f), odd_im(half, 0.0f);
  for (std::size_t i = 0; i < half; ++i) {
    even_re[i] = re[2 * i];
    even_im[i] = im[2 * i];
    odd_re[i] = re[2 * i + 1];
    odd_im[i] = im[2 * i + 1];
  }
  fft_radix2(even_re, even_im, sign);
  fft_radix2(odd_re, odd_im, sign);
  const float turn = sign * 2.0f * 3.1415927f;
  for (std::size_t k = 0; k < half; ++k) {
    const float theta = static_cast<float>(k) * turn / static_cast<float>(n);
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    const float tr = odd_re[k] * c - odd_im[k] * s;
    const float ti = odd_re[k] * s + odd_im[k] * c;
    re[k] = even_re[k] + tr;
    im[k] = even_im[k] + ti;
    re[k + half] = even_re[k] - tr;
    im[k + half] = even_im[k] - ti;
  }
}

}  // namespace

void fft_in_place(std::span<float> re, std::span<float> im, bool inverse) {
  if (re.size() != im.size()) {
    fatal("FFT real and imaginary slices must have equal length (real " + std::to_string(re.size()) +
          ", imaginary " + std::to_string(im.size()) + ")");
  }
  const std::size_t n = re.size();
  if (n <= 1) {
    return;
  }
  if ((n & (n - 1)) != 0) {
    fatal("FFT length must be a power of two (or 0/1), got " + std::to_string(n));
  }
  fft_radix2(re, im, inverse ? 1.0f : -1.0f);
}

}  // namespace fft_core::fft

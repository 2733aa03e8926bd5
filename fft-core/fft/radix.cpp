#include "fft-core/fft/radix.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "base/fatal.hpp"

namespace fft_core::fft {
namespace {

// The recursion splits each level into even and odd halves. The halves'
// arrays and the level's twiddles come from one workspace allocated per
// call rather than per level; the arithmetic is that of the plain
// recursive transform, twiddle for twiddle.
struct Workspace {
  std::vector<float> halves;      // per level of length n: 2n floats, largest first
  std::vector<float> cos_values;  // per level of length n: n/2 entries, largest first
  std::vector<float> sin_values;
};

void fft_radix2(float* re, float* im, std::size_t n, float* halves, const float* cos_values, const float* sin_values) {
  if (n <= 1) {
    return;
  }
  const std::size_t half = n / 2;
  float* even_re = halves;
  float* even_im = halves + half;
  float* odd_re = halves + 2 * half;
  float* odd_im = halves + 3 * half;
  for (std::size_t i = 0; i < half; ++i) {
    even_re[i] = re[2 * i];
    even_im[i] = im[2 * i];
    odd_re[i] = re[2 * i + 1];
    odd_im[i] = im[2 * i + 1];
  }
  float* next_halves = halves + 2 * n;
  fft_radix2(even_re, even_im, half, next_halves, cos_values + half, sin_values + half);
  fft_radix2(odd_re, odd_im, half, next_halves, cos_values + half, sin_values + half);
  for (std::size_t k = 0; k < half; ++k) {
    const float s = sin_values[k];
    const float c = cos_values[k];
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
    rk::fatal("FFT real and imaginary slices must have equal length (real " + std::to_string(re.size()) +
              ", imaginary " + std::to_string(im.size()) + ")");
  }
  const std::size_t n = re.size();
  if (n <= 1) {
    return;
  }
  if ((n & (n - 1)) != 0) {
    rk::fatal("FFT length must be a power of two (or 0/1), got " + std::to_string(n));
  }
  const float turn = (inverse ? 1.0f : -1.0f) * 2.0f * 3.1415927f;
  Workspace w;
  w.halves.assign(4 * n, 0.0f);
  w.cos_values.reserve(n);
  w.sin_values.reserve(n);
  for (std::size_t len = n; len >= 2; len /= 2) {
    for (std::size_t k = 0; k < len / 2; ++k) {
      const float theta = static_cast<float>(k) * turn / static_cast<float>(len);
      w.cos_values.push_back(std::cos(theta));
      w.sin_values.push_back(std::sin(theta));
    }
  }
  fft_radix2(re.data(), im.data(), n, w.halves.data(), w.cos_values.data(), w.sin_values.data());
}

}  // namespace fft_core::fft

/*
 * Checks the in-place transform and the Hann magnitude spectrum against known results: an impulse,
 * a double-precision DFT, a constant and a sine. Neither direction of the transform scales, so a
 * forward and inverse pair returns N times the input, and the reference DFT follows the same
 * convention.
 */
#include "fft-core/fft/radix.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fft-core/fft/hann_magnitudes.hpp"
#include "fft-core/tests/fft_reference.hpp"

namespace fft_core::fft {
namespace {

TEST(FftRadix, LengthsZeroAndOneAreLeftAlone) {
  std::vector<float> re, im;
  fft_in_place(re, im, false);
  // A one-point DFT is its input, in either direction.
  std::vector<float> one_re{2.5f}, one_im{-1.0f};
  fft_in_place(one_re, one_im, true);
  EXPECT_EQ(one_re[0], 2.5f);
  EXPECT_EQ(one_im[0], -1.0f);
}

TEST(FftRadixDeathTest, BadLengthsEndTheThread) {
  std::vector<float> six(6), eight(8), four(4);
  // The expected text is a regular expression, hence the escaped parentheses. Passing one vector
  // as both parts is harmless because the length is refused first; in the next line both lengths
  // are powers of two, so just the mismatch can trigger.
  EXPECT_DEATH(fft_in_place(six, six, false), "FFT length must be a power of two \\(or 0/1\\), got 6");
  EXPECT_DEATH(fft_in_place(eight, four, false), "FFT real and imaginary slices must have equal length");
}

TEST(FftRadix, ImpulseGivesOnesAndRoundTripScalesByN) {
  std::vector<float> re(16, 0.0f), im(16, 0.0f);
  re[0] = 1.0f;
  fft_in_place(re, im, false);
  // Each bin is re[0] times a power of the twiddle with exponent 0, plus zeros, so exact equality
  // holds.
  for (std::size_t k = 0; k < 16; ++k) {
    EXPECT_EQ(re[k], 1.0f);
    EXPECT_EQ(im[k], 0.0f);
  }
  const std::vector<float> in_re = fft_test::uniform_noise(256, 7), in_im = fft_test::uniform_noise(256, 8);
  re = in_re;
  im = in_im;
  fft_in_place(re, im, false);
  fft_in_place(re, im, true);
  for (std::size_t i = 0; i < 256; ++i) {
    // The tolerance applies after the growth by 256, which makes it about 8e-7 per unit of input.
    EXPECT_NEAR(re[i], 256.0f * in_re[i], 2e-4f);
    EXPECT_NEAR(im[i], 256.0f * in_im[i], 2e-4f);
  }
}

TEST(FftRadix, MatchesDoublePrecisionDft) {
  for (std::size_t n : {2u, 32u, 1024u, 4096u}) {
    const std::vector<float> in_re = fft_test::uniform_noise(n, 9), in_im = fft_test::uniform_noise(n, 10);
    // The flag goes to both the transform and the reference, so their signs turn together.
    for (bool inverse : {false, true}) {
      std::vector<float> re = in_re, im = in_im;
      fft_in_place(re, im, inverse);
      EXPECT_LE(fft_test::relative_rms_error(re, im, fft_test::reference_dft(in_re, in_im, inverse)), 1e-6) << n;
    }
  }
}

TEST(FftHannMagnitudes, SizesAndDegenerateInputs) {
  // The length is rounded up to a power of two N, and N / 2 + 1 bins come back: 16384 gives 8193,
  // and 0 is raised to N = 2 with 2 bins.
  EXPECT_EQ(hann_magnitudes({}, 16384), std::vector<float>(8193, 0.0f));
  EXPECT_EQ(hann_magnitudes({}, 0).size(), 2u);
  const std::vector<float> three{0.1f, 0.2f, 0.3f};
  EXPECT_EQ(hann_magnitudes(three, 3).size(), 3u);  // N = 4
  // 1000 samples are padded to 1024. A mean taken over the padded length would be 0.684, and the
  // leftover 0.016 would put about 8 into bin 0, far above the 0.02 allowed.
  const std::vector<float> constant(1000, 0.7f);
  // Without the mean removal bin 0 would hold about 0.7 * 500 = 350; what
  // remains is the rounding of the f32 mean.
  for (float m : hann_magnitudes(constant, 1024)) {
    EXPECT_NEAR(m, 0.0f, 0.02f);
  }
}

TEST(FftHannMagnitudes, SinePeaksAtItsBin) {
  // 32 cycles over 1024 samples, padded to 4096: the peak lies at bin 128.
  std::vector<float> sine(1024);
  for (std::size_t i = 0; i < sine.size(); ++i) {
    sine[i] = static_cast<float>(std::sin(2.0 * M_PI * 32.0 * static_cast<double>(i) / 1024.0));
  }
  const std::vector<float> mags = hann_magnitudes(sine, 4096);
  ASSERT_EQ(mags.size(), 2049u);
  // Padding by four makes the bins four times finer, so the window's main lobe reaches about 8
  // bins to each side; the maximum must still fall exactly on its centre.
  const auto peak = std::max_element(mags.begin(), mags.end()) - mags.begin();
  EXPECT_EQ(peak, 128);
  // Window sum is about m/2, so a unit sine peaks near m/4.
  EXPECT_NEAR(mags[128], 1024.0f / 4.0f, 2.0f);
}

}  // namespace
}  // namespace fft_core::fft

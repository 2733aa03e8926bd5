#include "fft-core/fft/real_fft.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fft-core/tests/fft_reference.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fft_core::fft {
namespace {

// Forward bins against a double-precision DFT of the real signal, and the
// inverse back to the signal, for every size the callers use and the
// smallest ones, where the split pass has the fewest bin pairs.
TEST(FftReal, MatchesDoublePrecisionDftAndRoundTrips) {
  for (std::size_t n = 4; n <= 16384; n *= 2) {
    const PreparedRealFft fft = prepared_real_fft_new(n);
    const std::vector<float> signal = fft_test::uniform_noise(n, 7);
    const std::vector<float> zeros(n, 0.0f);
    const auto want = fft_test::reference_dft(signal, zeros, false);
    std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
    real_fft_forward(fft, signal, re, im);
    EXPECT_LE(fft_test::relative_rms_error(re, im, std::vector(want.begin(), want.begin() + n / 2 + 1)), 1e-6) << n;
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(im[n / 2], 0.0f);

    std::vector<float> tail_re = re, tail_im = im;
    std::vector<float> back(n);
    real_fft_inverse(fft, re, im, back);
    float worst = 0.0f;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(back[i] - signal[i]));
    EXPECT_LE(worst, 2e-6f) << n;

    // A half-length signal is the second half of the whole one, bit for bit.
    std::vector<float> tail(n / 2);
    real_fft_inverse(fft, tail_re, tail_im, tail);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), back.begin() + static_cast<std::ptrdiff_t>(n / 2))) << n;
  }
}

TEST(FftRealDeathTest, BadSizesAndLengthsEndTheThread) {
  EXPECT_DEATH(prepared_real_fft_new(2), "real FFT size must be a power of two >= 4");
  EXPECT_DEATH(prepared_real_fft_new(24), "FFT size must be a power of two >= 2");
  const PreparedRealFft fft = prepared_real_fft_new(8);
  std::vector<float> signal(8), re(5), im(4);
  EXPECT_DEATH(real_fft_forward(fft, signal, re, im), "do not match the prepared size 8");
  std::vector<float> bins(5), odd(3);
  EXPECT_DEATH(real_fft_inverse(fft, bins, bins, odd), "do not match the prepared size 8");
}

TEST(FftReal, TransformsDoNotAllocate) {
  const PreparedRealFft fft = prepared_real_fft_new(256);
  std::vector<float> signal = fft_test::uniform_noise(256, 8), re(129), im(129);
  EXPECT_REALTIME_SAFE({
    real_fft_forward(fft, signal, re, im);
    real_fft_inverse(fft, re, im, signal);
  });
}

}  // namespace
}  // namespace fft_core::fft

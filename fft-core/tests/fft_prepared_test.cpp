#include "fft-core/fft/prepared_fft.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "base/float_state.hpp"
#include "fft-core/tests/fft_reference.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fft_core::fft {
namespace {

TEST(FftPrepared, TablesOfSmallSizes) {
  const PreparedFft two = prepared_fft_new(2);
  ASSERT_EQ(two.cos_table.size(), 1u);
  EXPECT_EQ(two.cos_table[0], 1.0f);
  EXPECT_EQ(two.sin_table[0], 0.0f);
  EXPECT_TRUE(two.swaps.empty());

  const PreparedFft eight = prepared_fft_new(8);
  EXPECT_EQ(eight.cos_table.size(), 7u);
  EXPECT_EQ(eight.sin_table.size(), 7u);
  ASSERT_EQ(eight.swaps.size(), 2u);
  EXPECT_EQ(eight.swaps[0].first, 1u);
  EXPECT_EQ(eight.swaps[0].second, 4u);
  EXPECT_EQ(eight.swaps[1].first, 3u);
  EXPECT_EQ(eight.swaps[1].second, 6u);
  // Stage blocks: h = 4 at 0..3, h = 2 at 4..5 (every 2nd entry), h = 1 at 6.
  EXPECT_EQ(eight.cos_table[4], eight.cos_table[0]);
  EXPECT_EQ(eight.sin_table[5], eight.sin_table[2]);
  EXPECT_EQ(eight.cos_table[6], 1.0f);
}

TEST(FftPrepared, TableSizesMatchBuiltTables) {
  for (std::size_t n = 2; n <= 65536; n *= 2) {
    const FftTableSizes sizes = prepared_fft_table_sizes(n);
    const PreparedFft fft = prepared_fft_new(n);
    EXPECT_EQ(sizes.cos_entries, fft.cos_table.size()) << n;
    EXPECT_EQ(sizes.sin_entries, fft.sin_table.size()) << n;
    EXPECT_EQ(sizes.swap_pairs, fft.swaps.size()) << n;
  }
}

TEST(FftPreparedDeathTest, BadSizesEndTheThread) {
  EXPECT_DEATH(prepared_fft_new(1), "FFT size must be a power of two >= 2");
  EXPECT_DEATH(prepared_fft_new(12), "FFT size must be a power of two >= 2");
  EXPECT_DEATH(prepared_fft_table_sizes(0), "FFT size must be a power of two >= 2");
  const PreparedFft fft = prepared_fft_new(8);
  std::vector<float> re(8), im(4);
  EXPECT_DEATH(prepared_fft_forward(fft, re, im), "does not match the prepared size 8");
}

// Forward and inverse against a double-precision DFT, and the round trip.
void check_against_dft(std::size_t n) {
  const PreparedFft fft = prepared_fft_new(n);
  const std::vector<float> in_re = fft_test::uniform_noise(n, 1);
  const std::vector<float> in_im = fft_test::uniform_noise(n, 2);

  const std::vector<std::complex<double>> forward = fft_test::reference_dft(in_re, in_im, false);
  std::vector<float> re = in_re, im = in_im;
  prepared_fft_forward(fft, re, im);
  EXPECT_LE(fft_test::relative_rms_error(re, im, forward), 1e-6) << n;

  prepared_fft_inverse(fft, re, im);
  float worst = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    worst = std::max({worst, std::abs(re[i] - in_re[i]), std::abs(im[i] - in_im[i])});
  }
  EXPECT_LE(worst, 2e-6f) << n;

  // The inverse alone is the conjugate-sign DFT scaled by 1/N, which is the
  // forward DFT read at index (N - k) mod N.
  re = in_re;
  im = in_im;
  prepared_fft_inverse(fft, re, im);
  std::vector<std::complex<double>> want(n);
  for (std::size_t k = 0; k < n; ++k) {
    want[k] = forward[(n - k) % n] / static_cast<double>(n);
  }
  EXPECT_LE(fft_test::relative_rms_error(re, im, want), 1e-6) << n;
}

TEST(FftPrepared, MatchesDoublePrecisionDft) {
  for (std::size_t n = 2; n <= 16384; n *= 2) {
    check_against_dft(n);
  }
}

// The sliced transform with any budget equals the whole one bit for bit;
// with a budget of 1 it completes after exactly pairs + (N/2) log2 N calls.
// Every size, because the whole transform groups its stages into passes
// differently by size.
TEST(FftPrepared, SlicedForwardEqualsWholeTransform) {
  for (std::size_t n = 2; n <= 16384; n *= 2) {
    const PreparedFft fft = prepared_fft_new(n);
    std::vector<float> want_re = fft_test::uniform_noise(n, 3);
    std::vector<float> want_im = fft_test::uniform_noise(n, 4);
    const std::vector<float> in_re = want_re, in_im = want_im;
    prepared_fft_forward(fft, want_re, want_im);
    std::size_t log2n = 0;
    while ((std::size_t{1} << log2n) < n) {
      ++log2n;
    }
    const std::size_t units = fft.swaps.size() + n / 2 * log2n;
    for (std::size_t budget : {1u, 7u, 128u, 100000u}) {
      std::vector<float> re = in_re, im = in_im;
      FftProgress progress;
      std::size_t calls = 0;
      bool done = false;
      while (!done && calls <= units + 1) {
        done = prepared_fft_forward_step(fft, re, im, progress, budget);
        ++calls;
      }
      ASSERT_TRUE(done) << n << " budget " << budget;
      EXPECT_EQ(calls, (units + budget - 1) / budget) << n << " budget " << budget;
      EXPECT_EQ(0, std::memcmp(re.data(), want_re.data(), n * sizeof(float))) << n << " budget " << budget;
      EXPECT_EQ(0, std::memcmp(im.data(), want_im.data(), n * sizeof(float))) << n << " budget " << budget;
      // A finished transform stays finished and touches nothing more.
      EXPECT_TRUE(prepared_fft_forward_step(fft, re, im, progress, budget));
      EXPECT_EQ(0, std::memcmp(re.data(), want_re.data(), n * sizeof(float)));
    }
  }
}

// The same equality where the arithmetic's edge cases decide the bits:
// zeros of either sign, subnormals, an infinity and a NaN among the noise,
// with no flushing and with flush-to-zero and denormals-are-zero on (the
// audio entry points' state).
TEST(FftPrepared, WholeTransformKeepsTheSlicedBitsOnSpecialValues) {
  const float specials[] = {
      0.0f, -0.0f, 1e-40f, -1e-40f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  const auto compare = [&](bool flushing) {
    for (std::size_t n = 2; n <= 4096; n *= 2) {
      const PreparedFft fft = prepared_fft_new(n);
      // Zeros and subnormals alone, then each with one non-finite value.
      for (std::size_t last : {4u, 5u, 6u}) {
        std::vector<float> re = fft_test::uniform_noise(n, 21);
        std::vector<float> im = fft_test::uniform_noise(n, 22);
        for (std::size_t i = 0; i < n; i += 3) re[i] = specials[i % 4];
        for (std::size_t i = 1; i < n; i += 3) im[i] = specials[(i + 1) % 4];
        if (last > 4) im[n / 2] = specials[last - 1];
        std::vector<float> want_re = re, want_im = im;
        FftProgress progress;
        while (!prepared_fft_forward_step(fft, want_re, want_im, progress, 1000)) {
        }
        prepared_fft_forward(fft, re, im);
        EXPECT_EQ(0, std::memcmp(re.data(), want_re.data(), n * sizeof(float))) << n << " " << last << flushing;
        EXPECT_EQ(0, std::memcmp(im.data(), want_im.data(), n * sizeof(float))) << n << " " << last << flushing;
      }
    }
  };
  compare(false);
  rk::FloatStateGuard flushed;
  compare(true);
}

// The inverse butterflies are the forward ones with signs turned, so before
// its 1/N the inverse of x is conj(forward(conj x)) bit for bit (a zero's
// sign aside, which noise does not produce). With the forward pinned to the
// sliced transform above, this holds the inverse of every pass layout to
// the same butterflies.
TEST(FftPrepared, InverseIsConjugatedForwardBitForBit) {
  for (std::size_t n = 2; n <= 16384; n *= 2) {
    const PreparedFft fft = prepared_fft_new(n);
    std::vector<float> re = fft_test::uniform_noise(n, 9);
    std::vector<float> im = fft_test::uniform_noise(n, 10);
    std::vector<float> want_re = re;
    std::vector<float> want_im(n);
    for (std::size_t i = 0; i < n; ++i) want_im[i] = -im[i];
    prepared_fft_forward(fft, want_re, want_im);
    const float scale = 1.0f / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
      want_re[i] = want_re[i] * scale;
      want_im[i] = -want_im[i] * scale;
    }
    prepared_fft_inverse(fft, re, im);
    EXPECT_EQ(0, std::memcmp(re.data(), want_re.data(), n * sizeof(float))) << n;
    EXPECT_EQ(0, std::memcmp(im.data(), want_im.data(), n * sizeof(float))) << n;
  }
}

// Values stored as pairs transform to the bits of the split arrays: the
// forward from all pairs, the inverse to all pairs and to the second half
// alone; at every size (each takes its own path: fused into the passes of
// its width, or copied around them), on noise with a negative zero and a
// subnormal, flushing as at the audio entry points.
TEST(FftPrepared, PairTransformsKeepTheSplitArraysBits) {
  rk::FloatStateGuard flushed;
  for (std::size_t n = 2; n <= 16384; n *= 2) {
    const PreparedFft fft = prepared_fft_new(n);
    std::vector<float> in_re = fft_test::uniform_noise(n, 31);
    std::vector<float> in_im = fft_test::uniform_noise(n, 32);
    in_re[0] = -0.0f;
    in_im[n - 1] = 1e-40f;
    std::vector<float> pairs(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      pairs[2 * i] = in_re[i];
      pairs[2 * i + 1] = in_im[i];
    }
    std::vector<float> want_re = in_re, want_im = in_im, re(n), im(n);
    prepared_fft_forward(fft, want_re, want_im);
    prepared_fft_forward_pairs(fft, pairs, re, im);
    EXPECT_EQ(0, std::memcmp(re.data(), want_re.data(), n * sizeof(float))) << n;
    EXPECT_EQ(0, std::memcmp(im.data(), want_im.data(), n * sizeof(float))) << n;

    want_re = in_re;
    want_im = in_im;
    prepared_fft_inverse_unscaled(fft, want_re, want_im);
    std::vector<float> want(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      want[2 * i] = want_re[i];
      want[2 * i + 1] = want_im[i];
    }
    for (const std::size_t floats : {2 * n, n}) {
      re = in_re;
      im = in_im;
      std::vector<float> out(floats);
      prepared_fft_inverse_unscaled_pairs(fft, re, im, out);
      EXPECT_EQ(0, std::memcmp(out.data(), want.data() + (2 * n - floats), floats * sizeof(float)))
          << n << " " << floats;
    }
  }
}

TEST(FftPreparedDeathTest, PairLengthsEndTheThread) {
  const PreparedFft fft = prepared_fft_new(8);
  std::vector<float> re(8), im(8), pairs(12);
  EXPECT_DEATH(prepared_fft_forward_pairs(fft, pairs, re, im), "FFT pairs length 12 is not twice the prepared size 8");
  EXPECT_DEATH(prepared_fft_inverse_unscaled_pairs(fft, re, im, pairs),
               "FFT pairs length 12 is neither the prepared size 8 nor twice it");
}

TEST(FftPrepared, ZeroBudgetDoesNothing) {
  const PreparedFft fft = prepared_fft_new(16);
  std::vector<float> re = fft_test::uniform_noise(16, 5), im(16, 0.0f);
  const std::vector<float> before = re;
  FftProgress progress;
  EXPECT_FALSE(prepared_fft_forward_step(fft, re, im, progress, 0));
  EXPECT_EQ(re, before);
  EXPECT_EQ(progress.swaps_done, 0u);
  EXPECT_EQ(progress.butterflies_done, 0u);
}

TEST(FftPrepared, TransformsDoNotAllocate) {
  const PreparedFft fft = prepared_fft_new(4096);
  std::vector<float> re = fft_test::uniform_noise(4096, 6), im(4096, 0.0f);
  FftProgress progress;
  EXPECT_REALTIME_SAFE({
    prepared_fft_forward(fft, re, im);
    prepared_fft_inverse(fft, re, im);
    while (!prepared_fft_forward_step(fft, re, im, progress, 500)) {
    }
  });
}

}  // namespace
}  // namespace fft_core::fft

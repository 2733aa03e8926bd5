/*
 * Checks the generated cabinet responses from build to use: lengths and stored rate, loudness
 * normalisation, averaging of response sets, the biquad section's handling of bad numbers, and the
 * result of running the responses through the convolver. Most cases go through one helper that
 * builds a voicing and averages its set into a single response. The normaliser and the averager
 * are also fed small hand-made inputs whose results can be worked out on paper.
 */
#include "fx-core/cabinet/cabinet_ir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "fx-core/cabinet/normalize.hpp"
#include "fx-core/cabinet/response.hpp"
#include "fx-core/cabinet/section.hpp"
#include "fx-core/convolver/engine.hpp"

namespace fx_core::cabinet {
namespace {

// The order matters: the length table in the first test is indexed by position in this array.
constexpr CabinetVoicing kVoicings[] = {CabinetVoicing::kFifteen, CabinetVoicing::kStudioDi,
                                        CabinetVoicing::kVintage4x10, CabinetVoicing::kDark2x12,
                                        CabinetVoicing::kBright1x12};

std::vector<float> response_of(CabinetVoicing v, std::uint32_t rate) {
  return average_impulse_responses(build_cabinet_ir(v, rate));
}

// Lengths are fixed times scaled by the rate: 60, 20, 50, 50 and 40 ms, so the first voicing has
// 2880 samples at 48000 Hz and 480 at 8000 Hz. Rates 4000 and 0 must be raised to 8000, in the
// stored rate as well as in the lengths.
TEST(CabinetIr, LengthsAndRatePerVoicing) {
  const struct {
    std::uint32_t rate;
    std::uint32_t stored_rate;
    std::array<std::size_t, 5> lengths;
  } cases[] = {
      {48000, 48000, {2880, 960, 2400, 2400, 1920}},  {8000, 8000, {480, 160, 400, 400, 320}},
      {4000, 8000, {480, 160, 400, 400, 320}},        {0, 8000, {480, 160, 400, 400, 320}},
      {96000, 96000, {5760, 1920, 4800, 4800, 3840}},
  };
  for (const auto& c : cases) {
    for (int v = 0; v < kCabinetVoicingCount; ++v) {
      const CabinetResponseSet set = build_cabinet_ir(kVoicings[v], c.rate);
      ASSERT_EQ(set.responses.size(), 1u);
      EXPECT_EQ(set.responses[0].size(), c.lengths[v]) << c.rate << " voicing " << v;
      EXPECT_EQ(set.sample_rate_hz, c.stored_rate);
    }
  }
}

// After normalising, the median of the 150 Hz - 4 kHz band is 0 dB, or the
// strongest bin sits at exactly 3.5. At 48 kHz the band is bins 2..43, at
// 8 kHz bins 10..256.
TEST(CabinetIr, NormalisedBandMedianOrPeakCap) {
  // Band edges are frequencies rounded to the nearest bin of rate / 512 Hz. At 44100 Hz a bin is
  // about 86.1 Hz, so 150 Hz falls at 1.74, bin 2, and 4000 Hz at 46.4, bin 46.
  const struct {
    std::uint32_t rate;
    std::size_t lo;
    std::size_t hi;
  } cases[] = {{48000, 2, 43}, {8000, 10, 256}, {44100, 2, 46}};
  for (const auto& c : cases) {
    for (CabinetVoicing v : kVoicings) {
      const std::vector<float> r = response_of(v, c.rate);
      std::array<double, 257> mags{};
      cabinet_magnitudes(r, mags);
      // The extra 1 makes hi inclusive. Bins 2..43 give 42 values, so index 21 below is the upper
      // of the two middle ones.
      std::vector<double> band(mags.begin() + c.lo, mags.begin() + c.hi + 1);
      std::sort(band.begin(), band.end());
      const double median = band[band.size() / 2];
      const double peak = *std::max_element(mags.begin(), mags.end());
      const bool median_at_unity = std::abs(median - 1.0) < 1e-5;
      // The cap can only hold the gain down, so a capped response must have its median below 1; a
      // peak of 3.5 with a higher median would be a wrong scale.
      const bool peak_capped = std::abs(peak - 3.5) < 1e-5 && median < 1.0;
      EXPECT_TRUE(median_at_unity || peak_capped)
          << c.rate << " voicing " << static_cast<int>(v) << " median " << median << " peak " << peak;
      EXPECT_LE(peak, 3.5 + 1e-5);
      for (float x : r) {
        ASSERT_TRUE(std::isfinite(x));
      }
    }
  }
}

TEST(CabinetIr, VoicingsDifferAndLowCutRemovesDc) {
  std::vector<std::vector<float>> all;
  for (CabinetVoicing v : kVoicings) {
    all.push_back(response_of(v, 48000));
    std::array<double, 257> mags{};
    cabinet_magnitudes(all.back(), mags);
    // Every recipe has a high-pass: DC is far below the band level.
    EXPECT_LT(mags[0], 0.01) << static_cast<int>(v);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      // Two of the voicings have equal lengths, so for that pair the samples themselves must
      // differ.
      EXPECT_NE(all[i], all[j]);
    }
  }
}

TEST(CabinetIr, SilentResponsesAreLeftUnscaled) {
  std::vector<float> zeros(300, 0.0f);
  normalize_cabinet_ir(zeros, 48000);
  EXPECT_EQ(zeros, std::vector<float>(300, 0.0f));
  std::vector<float> tiny(300, 0.0f);
  // A lone impulse has the same magnitude in all bins, here 1e-7, just under 2^-23 (about
  // 1.19e-7). Scaling it up to unity would amplify near-silence ten million times.
  tiny[0] = 1e-7f;  // peak below 2^-23
  normalize_cabinet_ir(tiny, 48000);
  EXPECT_EQ(tiny[0], 1e-7f);
  std::vector<float> empty;
  normalize_cabinet_ir(empty, 48000);
  EXPECT_TRUE(empty.empty());
}

TEST(CabinetIr, UnitImpulseNormalisesToUnity) {
  // A flat response: the median is 1 already.
  std::vector<float> impulse(100, 0.0f);
  // The magnitude is 0.25 in all bins, so the gain is 4 and the sample becomes 1, well under the
  // 3.5 cap.
  impulse[0] = 0.25f;
  normalize_cabinet_ir(impulse, 48000);
  EXPECT_FLOAT_EQ(impulse[0], 1.0f);
}

TEST(CabinetIr, AveragingOfSets) {
  CabinetResponseSet one{{{0.5f, -0.25f, 0.125f}}, 48000};
  EXPECT_EQ(average_impulse_responses(one), one.responses[0]);
  CabinetResponseSet two{{{1.0f, 2.0f, 3.0f}, {3.0f, 2.0f}}, 48000};
  // A shorter response counts as zero past its end but still counts in the divisor: the last
  // sample is (3 + 0) / 2 = 1.5.
  EXPECT_EQ(average_impulse_responses(two), (std::vector<float>{2.0f, 2.0f, 1.5f}));
  EXPECT_TRUE(average_impulse_responses(CabinetResponseSet{}).empty());
  // An empty first response gives an empty average, although the second one has a sample.
  CabinetResponseSet empty_first{{{}, {1.0f}}, 48000};
  EXPECT_TRUE(average_impulse_responses(empty_first).empty());
}

TEST(CabinetSection, NonFiniteValuesDoNotSpread) {
  BiquadSectionF32 s;
  s.coefficients = {0.5f, 0.25f, 0.0f, -0.5f, 0.0f};
  EXPECT_EQ(s.process(std::nanf("")), 0.0f);
  // 0.5 is the first coefficient times 1 alone, which shows that the NaN left nothing in the
  // history.
  EXPECT_EQ(s.process(1.0f), 0.5f);
  // 3e38 * 10 exceeds the largest float, about 3.4e38. The previous call left non-zero history, so
  // the zeros checked below come from clearing.
  s.coefficients = {3e38f, 3e38f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(s.process(10.0f), 0.0f);  // overflows: output 0, history cleared
  EXPECT_EQ(s.x1, 0.0f);
  EXPECT_EQ(s.y1, 0.0f);
}

// Feeds the signal through in pieces of `call` samples, the last one possibly shorter, and returns
// the processed copy. The convolver carries its state from piece to piece and from one call of
// this helper to the next.
std::vector<float> convolve(fx_core::convolver::PartitionedConvolver& c, std::vector<float> x, std::size_t call) {
  for (std::size_t start = 0; start < x.size(); start += call) {
    fx_core::convolver::convolver_process(c, std::span<float>(x).subspan(start, std::min(call, x.size() - start)));
  }
  return x;
}

// The cabinet responses through the partitioned convolver the cab module
// uses: an impulse reproduces each response, and noise matches a direct FIR
// of the same response, at the chain's block lengths.
TEST(CabinetIr, ConvolverReproducesEveryVoicing) {
  std::mt19937 rng(12);
  std::normal_distribution<float> dist(0.0f, 1.0f);
  std::vector<float> noise(6000);
  for (float& x : noise) {
    x = dist(rng);
  }
  for (CabinetVoicing v : kVoicings) {
    const std::vector<float> r = response_of(v, 48000);
    float peak = 0.0f;
    for (float x : r) {
      peak = std::max(peak, std::abs(x));
    }
    // The reference is summed in double precision, so its own rounding stays far below the
    // tolerance; k <= n treats the input before the first sample as silence.
    std::vector<double> want(noise.size(), 0.0);
    for (std::size_t n = 0; n < noise.size(); ++n) {
      for (std::size_t k = 0; k < r.size() && k <= n; ++k) {
        want[n] += static_cast<double>(r[k]) * noise[n - k];
      }
    }
    // The lengths run from single samples to several times the 128 given to convolver_new,
    // including sizes that do not divide it, so calls end at many positions within a block.
    for (std::size_t call : {1u, 96u, 127u, 256u, 1024u}) {
      auto c = fx_core::convolver::convolver_new(r, 128);
      // The 200 extra samples check that the output falls back to zero after the response.
      // Comparing y[i] with r[i] directly also requires zero latency.
      std::vector<float> impulse(r.size() + 200, 0.0f);
      impulse[0] = 1.0f;
      const std::vector<float> y = convolve(c, impulse, call);
      for (std::size_t i = 0; i < y.size(); ++i) {
        ASSERT_NEAR(y[i], i < r.size() ? r[i] : 0.0f, 1e-6f * std::max(peak, 1.0f))
            << static_cast<int>(v) << " call " << call << " sample " << i;
      }
      // Clears the impulse run's history; the reference assumes silence before the noise, and a
      // leftover tail would add to it.
      fx_core::convolver::convolver_reset(c);
      const std::vector<float> got = convolve(c, noise, call);
      double err = 0.0;
      double ref = 0.0;
      for (std::size_t i = 0; i < got.size(); ++i) {
        err += (got[i] - want[i]) * (got[i] - want[i]);
        ref += want[i] * want[i];
      }
      // Error energy relative to signal energy: a ratio of 1e-5 is -100 dB, independent of how
      // loud the voicing is.
      EXPECT_LE(std::sqrt(err / ref), 1e-5) << static_cast<int>(v) << " call " << call;
    }
  }
}

}  // namespace
}  // namespace fx_core::cabinet

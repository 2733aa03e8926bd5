/*
 * Tests the oversampler from its filter tables up to whole blocks. Input is raised to the high
 * rate, handed to a callback as one span, and filtered back down, with filter history carried from
 * call to call. Most Oversampler tests therefore run two instances on the same input and compare
 * them: whole against split, fresh against reset, block against per-sample. Comparisons are bit
 * exact where both sides must do the same arithmetic, and use a small tolerance where the order of
 * summation may differ.
 */
#include "fx-core/saturation/oversampler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "fx-core/tests/support/block_split.hpp"
#include "tools/test-support/noise.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::saturation {
namespace {

// Leaves the high-rate samples as they are, so the output shows the up and down filters alone.
const auto kIdentity = [](std::span<float>) {};

// A unit sample at index 0 makes each output index equal to its delay, which the centroid test
// relies on.
std::vector<float> impulse(std::size_t n, std::size_t at = 0) {
  std::vector<float> x(n, 0.0f);
  x[at] = 1.0f;
  return x;
}

TEST(OversamplerDesign, HalfbandTapsAreSymmetricWithTheKnownCentreValues) {
  const auto h = halfband_coefficients();
  // The mirror index 23 - j stays in range only for a table of 24 taps; the index is unsigned, so
  // a longer table would wrap it around.
  for (std::size_t j = 0; j < h.size(); ++j) EXPECT_EQ(h[j], h[23 - j]) << j;
  // From the centre outward, alternating in sign.
  const float outward[] = {0.31607f, -0.09954f, 0.05324f, -0.03191f};
  // With an even number of taps the centre lies between 11 and 12, so h[12] is the first tap of
  // the outer half and the symmetry above covers h[11] down to h[8].
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(h[12 + k], outward[k], 1e-5f) << k;
  // The taps themselves sum to about 0.5, hence the factor of two.
  EXPECT_NEAR(2.0 * std::accumulate(h.begin(), h.end(), 0.0), 1.0, 1e-4);
}

TEST(OversamplerDesign, FinalDecimatorHasUnitDcGainAndAnExactCentre) {
  const auto d = decimation_fir();
  // The centre tap is compared exactly, not within a tolerance: it has to be this very float.
  EXPECT_EQ(d[39], 0.435f);
  // The 79 taps mirror around index 39, which is compared with itself.
  for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i], d[78 - i]) << i;
  // Unit gain at DC at the doubled rate means the taps of each phase sum to
  // about a half.
  EXPECT_NEAR(std::accumulate(d.begin(), d.end(), 0.0), 1.0, 2e-3);
}

TEST(OversamplerDesign, BesselI0MatchesKnownValues) {
  EXPECT_EQ(bessel_i0(0.0), 1.0);
  EXPECT_NEAR(bessel_i0(1.0), 1.2660658777520082, 1e-12);
  // The tolerance is absolute: 1e-6 on a value near 428 is still about two parts in a billion.
  EXPECT_NEAR(bessel_i0(8.0), 427.56411572180474, 1e-6);
}

// The centre is used twice: the measured delay may differ from it by up to a sample, while
// oversampling_latency must return it exactly.
struct FactorCase {
  OversamplingFactor factor;
  double centre;  // samples of delay, to +-1
};

class OversamplerFactor : public ::testing::TestWithParam<FactorCase> {};

TEST_P(OversamplerFactor, ImpulseCentreMatchesTheStatedLatency) {
  const FactorCase c = GetParam();
  Oversampler os(c.factor);
  std::vector<float> x = impulse(256);
  os.process_block(x, kIdentity);
  // The delay is measured as the centroid of the response, the sum of n * x[n] over the sum of
  // x[n]. This gives a fractional position even when the peak falls between two samples.
  double moment = 0.0;
  double area = 0.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    moment += static_cast<double>(n) * x[n];
    area += x[n];
  }
  // The area is the gain at DC. Checking that it is near one also keeps the division below
  // meaningful.
  EXPECT_NEAR(area, 1.0, 1e-2);
  EXPECT_NEAR(moment / area, c.centre, 1.0);
  EXPECT_EQ(static_cast<double>(oversampling_latency(c.factor)), c.centre);
}

TEST_P(OversamplerFactor, ConstantInputSettlesToItself) {
  Oversampler os(GetParam().factor);
  std::vector<float> x(400, 1.0f);
  os.process_block(x, kIdentity);
  // The first 200 outputs are left out because the filters start from empty history and still ramp
  // up there.
  for (std::size_t n = 200; n < x.size(); ++n) EXPECT_NEAR(x[n], 1.0f, 2e-3f) << n;
}

TEST_P(OversamplerFactor, OutputDoesNotDependOnHowBlocksSplit) {
  const std::vector<float> input = test_signals::uniform_noise(3000, 7);
  Oversampler whole(GetParam().factor);
  std::vector<float> expected = input;
  whole.process_block(expected, kIdentity);

  Oversampler split(GetParam().factor);
  std::vector<float> got = input;
  test_signals::in_odd_blocks(got, [&](std::span<float> b) { split.process_block(b, kIdentity); });
  // Exact equality requires the history kept between calls to stand in for the neighbouring
  // samples without changing a single bit, wherever a block happens to end.
  EXPECT_EQ(got, expected);
}

// kNone is left out because it has no filter and no delay; a test of its own covers it below.
INSTANTIATE_TEST_SUITE_P(Factors, OversamplerFactor,
                         ::testing::Values(FactorCase{OversamplingFactor::kTwo, 31.0},
                                           FactorCase{OversamplingFactor::kFour, 42.0}));

TEST(Oversampler, NoneRunsTheNonlinearityOnTheBlockItself) {
  Oversampler os(OversamplingFactor::kNone);
  std::vector<float> x = {1.0f, -2.0f, 3.0f};
  std::size_t seen = 0;
  os.process_block(x, [&](std::span<float> s) {
    // The callback gets three samples for a block of three, so no rate change takes place, and the
    // doubled values come back exactly, with no filter rounding.
    seen = s.size();
    for (float& v : s) v *= 2.0f;
  });
  EXPECT_EQ(seen, 3u);
  EXPECT_EQ(x, (std::vector<float>{2.0f, -4.0f, 6.0f}));
  EXPECT_EQ(oversampling_latency(OversamplingFactor::kNone), 0u);
}

TEST(Oversampler, NonlinearitySeesTheHighRateRun) {
  for (auto [factor, mult] : {std::pair{OversamplingFactor::kTwo, 2u}, std::pair{OversamplingFactor::kFour, 4u}}) {
    Oversampler os(factor);
    std::vector<float> x(37, 0.5f);
    std::size_t seen = 0;
    // The callback overwrites seen, so this holds the size of the last call. The 37 samples must
    // fit in one piece for the check to work: 74 high-rate samples at two times, 148 at four.
    os.process_block(x, [&](std::span<float> s) { seen = s.size(); });
    EXPECT_EQ(seen, 37u * mult);
    EXPECT_EQ(oversampling_multiplier(factor), mult);
  }
}

TEST(Oversampler, PerSampleFourTimesPathMatchesTheBlockPath) {
  const std::vector<float> input = test_signals::uniform_noise(500, 3);
  Oversampler block(OversamplingFactor::kFour);
  std::vector<float> expected = input;
  block.process_block(expected, [](std::span<float> s) {
    for (float& v : s) v = std::tanh(3.0f * v);
  });
  Oversampler per_sample(OversamplingFactor::kFour);
  // Each input sample gives four high-rate samples, and down_4x turns those four back into one.
  // Both calls advance the history, so they must come in pairs and in input order.
  for (std::size_t n = 0; n < input.size(); ++n) {
    std::array<float, 4> four = per_sample.up_4x(input[n]);
    for (float& v : four) v = std::tanh(3.0f * v);
    // A tolerance is used because the two paths may add their products in a different order and so
    // round differently.
    EXPECT_NEAR(per_sample.down_4x(four), expected[n], 1e-6f) << n;
  }
}

TEST(Oversampler, ResetAndFactorChangeClearHistory) {
  const std::vector<float> input = test_signals::uniform_noise(300, 11);
  Oversampler fresh(OversamplingFactor::kFour);
  std::vector<float> expected = input;
  fresh.process_block(expected, kIdentity);

  Oversampler used(OversamplingFactor::kFour);
  // Noise from another seed fills the history with values that would show up in the next output if
  // any were left behind.
  std::vector<float> warm = test_signals::uniform_noise(100, 12);
  used.process_block(warm, kIdentity);
  used.reset();
  std::vector<float> got = input;
  used.process_block(got, kIdentity);
  EXPECT_EQ(got, expected);

  used.process_block(warm, kIdentity);
  // The factor is the same as before, yet setting it must still clear the history.
  used.set_factor(OversamplingFactor::kFour);
  got = input;
  used.process_block(got, kIdentity);
  EXPECT_EQ(got, expected);
}

// Bit patterns, so that NaNs and signed zeros compare too.
std::vector<std::uint32_t> bits_of(const std::vector<float>& v) {
  std::vector<std::uint32_t> b(v.size());
  std::transform(v.begin(), v.end(), b.begin(), [](float f) { return std::bit_cast<std::uint32_t>(f); });
  return b;
}

// Inputs with runs of zeros of both signs, denormals and infinities among
// the noise.
std::vector<float> noise_with_specials(std::size_t n, unsigned seed) {
  std::vector<float> x = test_signals::uniform_noise(n, seed);
  const float specials[] = {0.0f, -0.0f, 1e-40f, -3e-39f, std::numeric_limits<float>::infinity()};
  for (std::size_t i = 0; i < n; ++i) {
    // Since 7 and 11 share no factor, one index in eleven is replaced, and i / 11 steps through
    // the specials in turn. With seed 1 the indices 3, 14 and 25 get 0.0, -0.0 and 1e-40.
    if ((i * 7 + seed) % 11 == 0) x[i] = specials[(i / 11) % std::size(specials)];
  }
  return x;
}

// The vector forms are one kernel at two widths: their dot products give
// the same bits; the scalar one sums in another order.
TEST(OversamplerKernels, EveryFormAgreesWithTheScalarReference) {
  const std::vector<float> a = test_signals::uniform_noise(kFirDotLong, 1);
  const std::vector<float> b = test_signals::uniform_noise(kFirDotLong, 2);
  const FirKernels& ref = fir_kernels_scalar();
  const FirKernels& sse = fir_kernels_sse();
  // fir_kernels_avx gives a null pointer when that form is not available, and the loop skips it.
  // The form picked by default is checked as well.
  for (const FirKernels* k : {&sse, fir_kernels_avx(), &fir_kernels()}) {
    if (k == nullptr) continue;
    SCOPED_TRACE(std::string(k->name));
    // Against the scalar form only closeness is asked for; the bit-exact checks below use the sse
    // form as their reference.
    EXPECT_NEAR(k->dot_short(a.data(), b.data()), ref.dot_short(a.data(), b.data()), 1e-5f);
    EXPECT_NEAR(k->dot_long(a.data(), b.data()), ref.dot_long(a.data(), b.data()), 1e-5f);
    for (unsigned seed = 0; seed < 20; ++seed) {
      const std::vector<float> x = test_signals::uniform_noise(kFirDotLong, 10 + seed);
      // Even seeds multiply x by itself, so no products cancel; odd seeds bring in the special
      // values. Results are compared as bits because a NaN never equals itself and -0.0 equals
      // 0.0.
      const std::vector<float> y = seed % 2 ? noise_with_specials(kFirDotLong, seed) : x;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(k->dot_short(x.data(), y.data())),
                std::bit_cast<std::uint32_t>(sse.dot_short(x.data(), y.data())));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(k->dot_long(x.data(), y.data())),
                std::bit_cast<std::uint32_t>(sse.dot_long(x.data(), y.data())));
    }
  }
}

// Output counts around both vector widths and their groups of two, for
// short, odd and full filters.
TEST(OversamplerKernels, BlockFirIsBitIdenticalInEveryForm) {
  const FirKernels& sse = fir_kernels_sse();
  for (std::size_t taps : {std::size_t{1}, std::size_t{7}, kFirDotShort, kFirDotLong}) {
    for (std::size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 197}) {
      // A filter of this length needs n + taps - 1 inputs for n outputs, so the input has one
      // sample to spare.
      const std::vector<float> x = noise_with_specials(n + taps, static_cast<unsigned>(3 + n));
      const std::vector<float> h = test_signals::uniform_noise(taps, 4);
      // The extra element is a marker: a kernel that writes past n outputs changes the 7.0 at the
      // end. With n = 0 the marker is all there is.
      std::vector<float> expected(n + 1, 7.0f);
      fir_kernels_scalar().fir_block(x.data(), h.data(), taps, expected.data(), n);
      for (const FirKernels* k : {&sse, fir_kernels_avx()}) {
        if (k == nullptr) continue;
        std::vector<float> got(n + 1, 7.0f);
        k->fir_block(x.data(), h.data(), taps, got.data(), n);
        EXPECT_EQ(bits_of(got), bits_of(expected)) << k->name << ", " << taps << " taps, " << n << " outputs";
      }
    }
  }
}

TEST(OversamplerKernels, ChosenFormRendersBlocksExactlyLikeTheScalarForm) {
  const std::vector<float> input = test_signals::uniform_noise(2048, 5);
  // The third argument forces the scalar kernels, while the other instance takes the default
  // choice. Full equality is within reach because fir_block gives the same bits in every form,
  // unlike the dot products.
  Oversampler scalar(OversamplingFactor::kFour, 0, fir_kernels_scalar());
  Oversampler chosen(OversamplingFactor::kFour);
  std::vector<float> a = input;
  std::vector<float> b = input;
  const auto curve = [](std::span<float> s) {
    for (float& v : s) v = std::tanh(4.0f * v);
  };
  scalar.process_block(a, curve);
  chosen.process_block(b, curve);
  EXPECT_EQ(a, b) << chosen.kernels().name;
}

TEST(Oversampler, BlockAndPerSamplePathsShareOneHistory) {
  // Alternating block and per-sample runs must continue one signal: the
  // result matches a run that is per-sample throughout.
  const std::vector<float> input = test_signals::uniform_noise(700, 8);
  Oversampler reference(OversamplingFactor::kFour);
  std::vector<float> expected(input.size());
  for (std::size_t n = 0; n < input.size(); ++n) expected[n] = reference.down_4x(reference.up_4x(input[n]));

  Oversampler mixed(OversamplingFactor::kFour);
  std::vector<float> got = input;
  std::size_t at = 0;
  // The runs add up to 700, the input length. They start at 0, 5, 105, 108, 358 and 398; at / 7 is
  // even for the first two and the last, so these use the block path and the middle three go per
  // sample. The history is thus handed over in both directions.
  for (std::size_t run : {5u, 100u, 3u, 250u, 40u, 302u}) {
    const std::span<float> part = std::span<float>(got).subspan(at, run);
    if ((at / 7) % 2 == 0) {
      mixed.process_block(part, kIdentity);
    } else {
      for (float& v : part) v = mixed.down_4x(mixed.up_4x(v));
    }
    at += run;
  }
  // If the runs fell short, the tail of got would still hold raw input.
  ASSERT_EQ(at, got.size());
  for (std::size_t n = 0; n < got.size(); ++n) ASSERT_NEAR(got[n], expected[n], 1e-6f) << n;
}

TEST(Oversampler, ReservedScratchNeverAllocates) {
  Oversampler os(OversamplingFactor::kFour, 1024);
  std::vector<float> x = test_signals::uniform_noise(1024, 9);
  // Counting begins here, so the oversampler and its input have to exist already.
  test_support::AllocGuard guard;
  // The largest block equals the reserve exactly, the longest that still fits in one piece.
  for (std::size_t n : {1u, 96u, 127u, 1024u}) {
    os.process_block(std::span<float>(x).first(n), kIdentity);
  }
  std::array<float, 4> four = os.up_4x(0.25f);
  (void)os.down_4x(four);
  os.reset();
  EXPECT_EQ(guard.total(), 0u);
}

// A block longer than the reserve runs in reserved-size pieces: no
// allocation, the reserve unchanged, and the output of one reserved block.
TEST(Oversampler, LongBlocksRunInReservedPiecesWithoutAllocating) {
  const auto shape = [](std::span<float> high) {
    for (float& v : high) v = std::tanh(3.0f * v);
  };
  const std::vector<float> x = test_signals::uniform_noise(3000, 11, 0.8f);
  for (const auto factor : {OversamplingFactor::kTwo, OversamplingFactor::kFour}) {
    Oversampler small(factor);
    // Its reserve covers the whole input, which makes it the reference without any seams.
    Oversampler whole(factor, x.size());
    EXPECT_EQ(small.reserved_block(), Oversampler::kMinReservedBlock);
    // Both copies are made before the guard, so their allocations are not counted.
    std::vector<float> a = x, b = x;
    {
      test_support::AllocGuard guard;
      small.process_block(a, shape);
      small.process_block(std::span<float>(), shape);  // an empty block touches nothing
      EXPECT_EQ(guard.total(), 0u);
    }
    whole.process_block(b, shape);
    EXPECT_EQ(small.reserved_block(), Oversampler::kMinReservedBlock);
    // Equality shows that the seams between pieces leave no trace, even with a nonlinear callback.
    EXPECT_EQ(a, b);
  }
}

}  // namespace
}  // namespace fx_core::saturation

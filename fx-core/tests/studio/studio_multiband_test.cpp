/*
 * Checks a three-band compressor against a reference splitter that runs beside it on the same mono
 * signal. With compression disabled or mixed out, each output frame must equal the reference bands
 * times known weights, which exposes makeup gain, solo fades and the all-passed dry path directly.
 * One test measures real compression on a loud tone instead, by comparing RMS levels. The last one
 * covers crossover limiting, reset and allocation-free processing.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fx-core/studio/crossover.hpp"
#include "fx-core/studio/multiband_compressor.hpp"
#include "fx-core/tests/studio/studio_test_util.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr float kRate = 48000.0f;

std::size_t band_param(std::size_t band, std::size_t offset) { return kMbFirstBand + band * kMbBandStride + offset; }

// A 0 dB reduction cap leaves the compressor no gain to take away, so the makeup in dB is the one
// gain left on each band.
std::array<double, kMultibandParamCount> neutral(const std::array<double, 3>& makeup_db) {
  auto v = multiband_defaults();
  for (std::size_t b = 0; b < 3; ++b) {
    v[band_param(b, kMbBandReductionCapDb)] = 0.0;
    v[band_param(b, kMbBandMakeupDb)] = makeup_db[b];
  }
  return v;
}

// Runs a reference splitter beside the compressor and checks that each frame
// is the bands weighted by `weight(band, frame)`.
template <class Weight>
void expect_weighted_bands(MultibandCompressor& m, const std::vector<float>& in, Weight&& weight, double tol) {
  // The reference copies the crossovers the compressor already holds, after any limiting, and
  // starts with cleared filters. The compressor must therefore not have processed audio yet, or
  // the two filter states would differ from the first frame on.
  BandSplitter ref = band_splitter_new(kRate, m.crossovers);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Bands b = band_splitter_split(ref, in[i]);
    const double want = b.low * weight(0, i) + b.mid * weight(1, i) + b.high * weight(2, i);
    const stereo::StereoFrame out = multiband_process(m, in[i], in[i]);
    ASSERT_NEAR(out.left, want, tol) << i;
    ASSERT_EQ(out.left, out.right) << i;
  }
}

TEST(StudioMultiband, WithNoReductionCapEachBandGetsOnlyItsMakeup) {
  const auto in = time_space_test::noise(12000, 5, 0.9f);
  {
    MultibandCompressor m = multiband_new(neutral({0.0, 0.0, 0.0}), kRate);
    // The weights are 1, but the sum of the bands is compared and not the raw input, because
    // splitting and summing shifts the phase.
    expect_weighted_bands(
        m, in, [](std::size_t, std::size_t) { return 1.0; }, 1e-6);  // the all-passed input
  }
  {
    const std::array<double, 3> makeup{6.0, -12.0, 3.0};
    MultibandCompressor m = multiband_new(neutral(makeup), kRate);
    expect_weighted_bands(
        m, in, [&](std::size_t b, std::size_t) { return std::pow(10.0, makeup[b] / 20.0); }, 1e-5);
  }
}

TEST(StudioMultiband, CompressesLoudBandsAndParallelMixZeroRestoresTheAllPass) {
  auto v = multiband_defaults();
  MultibandCompressor m = multiband_new(v, kRate);
  const auto tone = studio_test::sine(24000, 1000.0, kRate, 0.9);  // mid band, far above -22 dBFS
  std::vector<float> out(tone.size());
  for (std::size_t i = 0; i < tone.size(); ++i) out[i] = multiband_process(m, tone[i], tone[i]).left;
  // The first 12000 frames, a quarter of a second, are left out so that the attack does not dilute
  // the measured reduction.
  const double reduction_db = studio_test::db(studio_test::rms(std::span(out).subspan(12000)) /
                                              studio_test::rms(std::span(tone).subspan(12000)));
  EXPECT_LT(reduction_db, -3.0);
  EXPECT_GT(reduction_db, -12.5);  // the 12 dB cap bounds it

  v[kMbParallelMix] = 0.0;
  MultibandCompressor dry = multiband_new(v, kRate);
  expect_weighted_bands(
      dry, tone, [](std::size_t, std::size_t) { return 1.0; }, 1e-6);
}

TEST(StudioMultiband, SoloBandFadesTheOtherBandsOutOverFourMilliseconds) {
  auto v = neutral({0.0, 0.0, 0.0});
  MultibandCompressor m = multiband_new(v, kRate);
  // Value 2 solos band index 1, so the parameter counts bands from one.
  v[kMbSoloBand] = 2.0;
  multiband_apply_params(m, v);
  // One-pole step for 4 ms: 192 frames at 48 kHz give c of about 0.0052. The first frame already
  // takes a step, hence the exponent i + 1, and after 192 frames the muted bands are down to about
  // 0.37.
  const double c = 1.0 - std::exp(-1.0 / (kRate * 0.004));
  const auto in = time_space_test::noise(4800, 9, 0.5f);
  expect_weighted_bands(
      m, in, [&](std::size_t b, std::size_t i) { return b == 1 ? 1.0 : std::pow(1.0 - c, static_cast<double>(i + 1)); },
      1e-5);
  // Built with the solo set, it starts on it.
  MultibandCompressor solo = multiband_new(v, kRate);
  expect_weighted_bands(
      solo, in, [](std::size_t b, std::size_t) { return b == 1 ? 1.0 : 0.0; }, 1e-6);
}

TEST(StudioMultiband, CrossoverChangesAreLimitedAndApplyAndResetRestarts) {
  auto v = neutral({0.0, 0.0, 0.0});
  MultibandCompressor m = multiband_new(v, kRate);
  v[kMbLowCrossoverHz] = 3000.0;
  v[kMbHighCrossoverHz] = 3000.0;
  EXPECT_REALTIME_SAFE(multiband_apply_params(m, v));
  EXPECT_EQ(m.crossovers, band_crossover_limits(kRate, 3000.0, 3000.0));
  const auto in = time_space_test::noise(2000, 2, 0.5f);
  std::vector<float> first(in.size()), again(in.size());
  EXPECT_REALTIME_SAFE(for (std::size_t i = 0; i < in.size(); ++i) first[i] = multiband_process(m, in[i], in[i]).left);
  // Reset has to clear the signal state yet keep the applied crossovers, otherwise the second pass
  // could not match the first sample for sample.
  EXPECT_REALTIME_SAFE(multiband_reset(m));
  for (std::size_t i = 0; i < in.size(); ++i) again[i] = multiband_process(m, in[i], in[i]).left;
  EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace fx_core::studio

/*
 * Compares the three-band harmonic drive with a plain band splitter whose output is held back by
 * the same delay. With the drive mix at zero the two must agree, which checks the delay, the
 * output gain and the monitor choices. Further tests turn the drive on and look at the timing of
 * the transient protection, the curves, the cross-fade between them, and the bounds and replay of
 * the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "fx-core/studio/crossover.hpp"
#include "fx-core/studio/harmonic_drive.hpp"
#include "fx-core/tests/studio/studio_test_util.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr float kRate = 48000.0f;

// The parameters lie band after band, so the same offset in the next band is kHdBandStride further
// on. Band 1 is the mid band.
std::size_t band_param(std::size_t band, std::size_t offset) { return kHdFirstBand + band * kHdBandStride + offset; }

std::array<double, kHarmonicDriveParamCount> without_drive_mix(double monitor) {
  auto v = harmonic_drive_defaults();
  for (std::size_t b = 0; b < 3; ++b) {
    v[band_param(b, kHdBandMix)] = 0.0;
    v[band_param(b, kHdBandLevelDb)] = 0.0;
  }
  v[kHdMonitor] = monitor;
  return v;
}

// The bands of a reference splitter, 42 frames late.
struct DelayedBands {
  BandSplitter splitter;
  std::deque<Bands> line;
  explicit DelayedBands(CrossoverPair f) : splitter(band_splitter_new(kRate, f)), line(kHarmonicDriveDelay) {}
  Bands next(float x) {
    // The line starts with 42 empty entries. Pushing before reading the front therefore returns
    // the bands of 42 calls ago, and zeros for the first 42 calls.
    line.push_back(band_splitter_split(splitter, x));
    const Bands b = line.front();
    line.pop_front();
    return b;
  }
};

TEST(StudioHarmonicDrive, WithoutDriveMixItIsTheAllPassedInputDelayed42Frames) {
  auto v = without_drive_mix(0.0);
  v[kHdOutputGainDb] = -6.0;
  HarmonicDrive h(v, kRate);
  // The frequencies come from the drive itself, so both sides split at the same points.
  DelayedBands ref(h.crossovers());
  const float gain = std::pow(10.0f, -6.0f / 20.0f);
  const auto in = time_space_test::noise(9600, 1, 0.8f);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Bands b = ref.next(in[i]);
    const stereo::StereoFrame o = h.process(in[i], in[i]);
    ASSERT_NEAR(o.left, (b.low + b.mid + b.high) * gain, 1e-6) << i;
    // Equal inputs must take the same path on both sides, so this comparison is exact.
    ASSERT_EQ(o.left, o.right);
  }
}

TEST(StudioHarmonicDrive, MonitorPicksTheHarmonicsAloneOrOneBand) {
  const auto in = time_space_test::noise(4800, 2, 0.8f);
  {  // monitor 1: only the added harmonics, none without drive mix
    HarmonicDrive h(without_drive_mix(1.0), kRate);
    for (float x : in) ASSERT_EQ(h.process(x, -x).left, 0.0f);
  }
  {  // monitor 3: the mid band alone
    HarmonicDrive h(without_drive_mix(3.0), kRate);
    DelayedBands ref(h.crossovers());
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Bands b = ref.next(in[i]);
      ASSERT_NEAR(h.process(in[i], in[i]).left, b.mid, 1e-6) << i;
    }
  }
  {  // with drive, monitor 1 carries the difference the drive makes
    auto v = harmonic_drive_defaults();
    v[kHdMonitor] = 1.0;
    HarmonicDrive h(v, kRate);
    const auto tone = studio_test::sine(9600, 1000.0, kRate, 0.7);
    std::vector<float> out(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i) out[i] = h.process(tone[i], tone[i]).left;
    // The first 4800 samples, 0.1 s, are skipped to leave out the delay and the start of the tone.
    EXPECT_GT(studio_test::rms(std::span(out).subspan(4800)), 0.01);
  }
}

TEST(StudioHarmonicDrive, TransientProtectionActsInStepWithTheDelayedAudio) {
  const auto run = [](double protection) {
    auto v = harmonic_drive_defaults();
    for (std::size_t b = 0; b < 3; ++b) {
      v[band_param(b, kHdBandMix)] = 1.0;
      v[band_param(b, kHdBandProtection)] = protection;
      v[band_param(b, kHdBandDriveDb)] = 24.0;
    }
    HarmonicDrive h(v, kRate);
    std::vector<float> out(2000);
    const auto burst = time_space_test::noise(out.size(), 3, 0.9f);
    // The burst enters at frame 1000 and comes out at 1000 + 42 = 1042. The protection has to take
    // effect on that very frame, neither later nor on what comes before it.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = h.process(i < 1000 ? 0.0f : burst[i], 0.0f).left;
    return out;
  };
  const auto plain = run(0.0);
  const auto protected_ = run(1.0);
  for (std::size_t i = 0; i < 1042; ++i) ASSERT_EQ(plain[i], protected_[i]) << i;
  EXPECT_NE(plain[1042], protected_[1042]);
  // Backing off the mix brings the burst's onset closer to the dry bands.
  HarmonicDrive timing(harmonic_drive_defaults(), kRate);
  DelayedBands dry(timing.crossovers());
  // Same length, seed and level as the burst inside run, so the dry bands belong to the same
  // signal.
  const auto burst = time_space_test::noise(2000, 3, 0.9f);
  double off_plain = 0.0, off_protected = 0.0;
  for (std::size_t i = 0; i < 1100; ++i) {
    const Bands b = dry.next(i < 1000 ? 0.0f : burst[i]);
    // The skip comes after next() because the reference has to take in each frame to stay aligned.
    // The sums then cover frames 1042 to 1099, the onset only.
    if (i < 1042) continue;
    const double d = b.low + b.mid + b.high;
    off_plain += std::fabs(plain[i] - d);
    off_protected += std::fabs(protected_[i] - d);
  }
  EXPECT_LT(off_protected, off_plain);
}

TEST(StudioHarmonicDrive, CurvesMatchTheirDefinitions) {
  EXPECT_EQ(harmonic_curve_algebraic(0.0f), 0.0f);
  // At 1 the curve x / sqrt(1 + x^2) gives 0.7071.
  EXPECT_NEAR(harmonic_curve_algebraic(1.0f), 1.0f / std::sqrt(2.0f), 1e-7f);
  EXPECT_NEAR(harmonic_curve_cubic(0.5f), (1.0f - 0.25f / 3.0f) * 0.5f, 1e-7f);
  // The cubic (1 - x^2 / 3) x reaches 2/3 at x = 1 and stays there, with the sign kept for
  // negative input.
  EXPECT_NEAR(harmonic_curve_cubic(2.0f), 2.0f / 3.0f, 1e-7f);
  EXPECT_NEAR(harmonic_curve_cubic(-5.0f), -2.0f / 3.0f, 1e-7f);
  EXPECT_NEAR(harmonic_curve_asymmetric(0.0f), 0.0f, 1e-6f);
  // A slope of 1 at zero lets quiet signals through at their own level.
  EXPECT_NEAR(harmonic_curve_asymmetric(1e-3f) / 1e-3f, 1.0f, 2e-3f);
  // For a symmetric curve these two values would cancel to zero.
  EXPECT_GT(std::fabs(harmonic_curve_asymmetric(4.0f) + harmonic_curve_asymmetric(-4.0f)), 0.5f);  // asymmetric
}

TEST(StudioHarmonicDrive, CurveChangesCrossFadeOverFourMilliseconds) {
  auto v = harmonic_drive_defaults();  // mid band on the cubic curve
  HarmonicDrive h(v, kRate);
  EXPECT_EQ(h.band(1).weights[1].current, 1.0);
  v[band_param(1, kHdBandCurve)] = 0.0;
  EXPECT_REALTIME_SAFE(h.apply_params(v));
  EXPECT_REALTIME_SAFE(h.process(0.1f, 0.1f));
  EXPECT_GT(h.band(1).weights[0].current, 0.0);
  // One frame of a fade lasting 4 ms, 192 frames, moves the weight by a small step, so a jump to
  // the new curve would fail here.
  EXPECT_LT(h.band(1).weights[0].current, 0.1);
  for (int i = 0; i < 4800; ++i) h.process(0.1f, 0.1f);
  // Exactly 1 and 0, so the fade must land on its target and not merely approach it.
  EXPECT_EQ(h.band(1).weights[0].current, 1.0);
  EXPECT_EQ(h.band(1).weights[1].current, 0.0);
  // Drive compensation: 10^(-compensation x drive / 20).
  EXPECT_NEAR(h.band(1).compensation_gain, std::pow(10.0, -0.55 * 8.0 / 20.0), 1e-6);
}

TEST(StudioHarmonicDrive, DrivenOutputStaysBoundedAndResetReplaysIt) {
  auto v = harmonic_drive_defaults();
  for (std::size_t b = 0; b < 3; ++b) {
    v[band_param(b, kHdBandDriveDb)] = 36.0;
    v[band_param(b, kHdBandMix)] = 1.0;
  }
  // Without compensation nothing offsets the 36 dB of drive, a factor of 63, so the curves alone
  // must hold the level down.
  v[kHdCompensation] = 0.0;
  HarmonicDrive h(v, kRate);
  const auto in = time_space_test::noise(9600, 4, 1.0f);
  std::vector<float> first(in.size()), again(in.size());
  EXPECT_REALTIME_SAFE(for (std::size_t i = 0; i < in.size(); ++i) first[i] = h.process(in[i], in[i]).left);
  for (float y : first) ASSERT_LT(std::fabs(y), 6.0f);
  EXPECT_REALTIME_SAFE(h.reset());
  for (std::size_t i = 0; i < in.size(); ++i) again[i] = h.process(in[i], in[i]).left;
  EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace fx_core::studio

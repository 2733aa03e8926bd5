/*
 * Checks the drive engine: how settings are bounded, what latency each oversampling factor has,
 * and how tone, drive, mode and bias act on the sound. An engine is built from settings and a
 * sample rate, processes buffers in place, and exposes its ramp, shelf and curve memory, which the
 * tests read between calls. New settings start a ramp on the drive, a mode change clears the curve
 * memory, and a reset puts the ramp on its target. The last test ties this together: the split
 * into blocks must not change a bit.
 */
#include "fx-core/drive/drive_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "fx-core/tests/support/block_split.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::drive {
namespace {

constexpr float kRate = 48000.0f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The phase is computed from the index in double for each sample, so no error builds up along the
// buffer.
std::vector<float> sine(std::size_t n, float amplitude, float hz) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  }
  return x;
}

// Evaluates the transfer function on the unit circle, with z1 standing for a delay of one sample.
// The a coefficients are added in the denominator, so they must carry the sign that the difference
// equation subtracts. A gain of 1 reads as 0 dB.
double magnitude_db(const fft_core::design::BiquadCoefficientsF32& c, double hz) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate);
  const std::complex<double> z2 = z1 * z1;
  const auto h = (double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2) / (1.0 + double(c.a1) * z1 + double(c.a2) * z2);
  return 20.0 * std::log10(std::abs(h));
}

TEST(DriveEngine, SettingsAreSanitised) {
  struct Case {
    const char* what;
    DriveSettings in;
    DriveSettings expected;
  };
  const DriveSettings d;
  // Returns a copy of the settings with one field changed, so each case differs from the defaults
  // in that field alone.
  auto with = [](DriveSettings s, auto field, float v) {
    s.*field = v;
    return s;
  };
  const Case cases[] = {
      {"tone corner raised", with(d, &DriveSettings::tone_hz, 100.0f), with(d, &DriveSettings::tone_hz, 200.0f)},
      {"tone corner capped", with(d, &DriveSettings::tone_hz, 30000.0f), with(d, &DriveSettings::tone_hz, 21600.0f)},
      {"voicing capped", with(d, &DriveSettings::voicing_hz, 9000.0f), with(d, &DriveSettings::voicing_hz, 8000.0f)},
      {"NaN level", with(d, &DriveSettings::level, kNaN), d},
      {"NaN drive", with(d, &DriveSettings::drive_db, kNaN), d},
      {"drive capped", with(d, &DriveSettings::drive_db, 99.0f), with(d, &DriveSettings::drive_db, 60.0f)},
      {"bias capped", with(d, &DriveSettings::bias, -2.0f), with(d, &DriveSettings::bias, -0.5f)},
      {"range capped", with(d, &DriveSettings::tone_range_db, 40.0f), with(d, &DriveSettings::tone_range_db, 24.0f)},
  };
  for (const Case& c : cases) {
    DriveEngine engine(d, kRate);
    DriveSettings s = c.in;
    // The call writes the bounded values back into its argument, so both the caller's copy and the
    // engine's settings are checked.
    engine.set_params(s);
    EXPECT_EQ(s, c.expected) << c.what;
    EXPECT_EQ(engine.settings(), c.expected) << c.what;
  }
  // At 2x and 12 kHz the voicing bound is 0.45 x 12000 x 2 = 10800 -> 8000;
  // at 1x it is 5400.
  DriveSettings low = d;
  low.oversampling = 0;
  low.voicing_hz = 9000.0f;
  DriveEngine slow(low, 12000.0f);
  EXPECT_EQ(slow.settings().voicing_hz, 5400.0f);
  DriveSettings wild = d;
  wild.oversampling = 9;
  DriveEngine clamped(wild, kRate);
  // Oversampling is stored as a step, with 0 for 1x, 1 for 2x and 2 for 4x, so 9 is lowered to 2.
  EXPECT_EQ(clamped.settings().oversampling, 2);
  // A NaN rate falls back to 48000 Hz, while a finite rate that is too low is raised to 8000 Hz.
  EXPECT_EQ(DriveEngine(d, kNaN).sample_rate_hz(), 48000.0f);
  EXPECT_EQ(DriveEngine(d, 100.0f).sample_rate_hz(), 8000.0f);
}

TEST(DriveEngine, LatencyFollowsTheOversamplingFactor) {
  EXPECT_EQ(DriveEngine::latency(OversamplingFactor::kNone), 0u);
  EXPECT_EQ(DriveEngine::latency(OversamplingFactor::kTwo), 31u);
  EXPECT_EQ(DriveEngine::latency(OversamplingFactor::kFour), 42u);
}

TEST(DriveEngine, ToneTiltsTheShelfAroundFlat) {
  for (auto [tone, expected_db] : {std::pair{0.5f, 0.0}, std::pair{0.0f, -12.0}, std::pair{1.0f, 12.0}}) {
    DriveSettings s;
    s.tone = tone;
    DriveEngine engine(s, kRate);
    float x = 0.0f;
    engine.process({&x, 1});
    // 20 kHz lies far above the shelf corner and shows the full tilt: -12 dB at tone 0, none at
    // 0.5 and +12 dB at 1. At 50 Hz the gain must stay flat for every tone.
    EXPECT_NEAR(magnitude_db(engine.shelf(), 20000.0), expected_db, 0.3) << tone;
    EXPECT_NEAR(magnitude_db(engine.shelf(), 50.0), 0.0, 0.1) << tone;
  }
}

TEST(DriveEngine, DriveRampCovers63PercentIn8Ms) {
  DriveSettings s;
  s.drive_db = 0.0f;
  DriveEngine engine(s, kRate);
  EXPECT_EQ(engine.drive_ramp().current, 1.0f);
  s.drive_db = 20.0f;
  engine.set_params(s);
  std::vector<float> x(384, 0.0f);  // 8 ms
  engine.process(x);
  // 20 dB is a gain of 10, so the ramp covers a distance of 9 from its start at 1. 384 samples are
  // one time constant, which leaves it at about 1 + 9 x 0.632 = 6.69.
  EXPECT_NEAR((engine.drive_ramp().current - 1.0f) / 9.0f, 1.0f - std::exp(-1.0f), 2e-3f);
  engine.reset();
  EXPECT_EQ(engine.drive_ramp().current, engine.drive_ramp().target);
}

TEST(DriveEngine, ModeChangeClearsCurveStatesAndFactorChangeKeepsThem) {
  DriveSettings s;
  s.mode = 1;
  DriveEngine engine(s, kRate);
  std::vector<float> x = sine(200, 0.5f, 220.0f);
  engine.process(x);
  // The last sample of the sine lies at about 0.91 of a period, away from a zero crossing, so the
  // memory holds something that a clear would remove.
  EXPECT_NE(engine.previous_input(), 0.0f);

  s.oversampling = 1;
  engine.set_params(s);
  EXPECT_EQ(engine.oversampler().factor(), OversamplingFactor::kTwo);
  EXPECT_NE(engine.previous_input(), 0.0f);  // kept

  s.mode = 2;
  engine.set_params(s);
  EXPECT_EQ(engine.previous_input(), 0.0f);  // cleared (bias 0)
  x = sine(200, 0.5f, 220.0f);
  engine.process(x);
  EXPECT_NE(engine.previous_output(), 0.0f);
  s.mode = 5;
  engine.set_params(s);
  EXPECT_EQ(engine.previous_input(), 0.0f);
  EXPECT_EQ(engine.previous_output(), 0.0f);
  // Changing the mode leaves the oversampling factor as it was set earlier.
  EXPECT_EQ(engine.oversampler().factor(), OversamplingFactor::kTwo);
}

TEST(DriveEngine, BiasAddsNoOffsetToSilence) {
  DriveSettings warm;
  warm.mode = 1;
  warm.bias = 0.06f;
  DriveEngine engine(warm, kRate);
  std::vector<float> x(2000, 0.0f);
  engine.process(x);
  // The bias shifts the curve, yet silence must come out as exact zeros from the first sample, not
  // merely settle there.
  for (float v : x) ASSERT_EQ(v, 0.0f);

  // Mode 2's memory gives a constant curve output that the DC blocker removes.
  DriveSettings tube;
  tube.mode = 2;
  tube.bias = 0.2f;
  DriveEngine offset(tube, kRate);
  std::vector<float> y(9600, 0.0f);  // 200 ms
  offset.process(y);
  float early = 0.0f;
  for (std::size_t i = 0; i < 200; ++i) early = std::max(early, std::fabs(y[i]));
  // The offset must really appear at the start; otherwise the small last sample would say nothing
  // about the DC blocker.
  EXPECT_GT(early, 0.01f);
  EXPECT_LT(std::fabs(y.back()), 1e-4f);
}

TEST(DriveEngine, EveryModeStaysFiniteAndBounded) {
  for (std::uint8_t mode : {1, 2, 3, 5, 0, 4}) {
    DriveSettings s;
    s.mode = mode;
    s.drive_db = 40.0f;
    s.voicing_gain_db = 12.0f;
    DriveEngine engine(s, kRate);
    std::vector<float> x = sine(4800, 1.0f, 110.0f);
    // Bad samples are placed early, so that a NaN or infinity caught in a filter or curve memory
    // would spoil the rest of the buffer.
    x[100] = kNaN;
    x[200] = std::numeric_limits<float>::infinity();
    engine.process(x);
    for (float v : x) ASSERT_TRUE(std::isfinite(v)) << int(mode);
    x = sine(4800, 1.0f, 110.0f);
    engine.process(x);
    float peak = 0.0f;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    // The same engine runs again without a reset, so sound here shows that no state was left stuck
    // by the bad samples.
    EXPECT_GT(peak, 0.1f) << int(mode);  // recovered
    // The upper bound is not applied to modes 0 and 4; for them the test asks only for finite
    // output and an audible level.
    if (mode != 0 && mode != 4) {
      EXPECT_LT(peak, 8.0f) << int(mode);
    }
  }
}

TEST(DriveEngine, BlockSplitDoesNotChangeTheOutputAndNothingAllocates) {
  const std::vector<float> input = sine(5000, 0.8f, 97.0f);
  DriveSettings s;
  s.mode = 3;
  s.tone = 0.3f;
  // The last argument matches how the engine is fed: this one receives all 5000 samples in a
  // single call.
  DriveEngine whole(s, kRate, 5000);
  std::vector<float> expected = input;
  whole.process(expected);

  DriveEngine split(s, kRate, 1024);
  std::vector<float> got = input;
  // The guard starts once the engines and buffers exist, so it counts only what processing, new
  // settings and the reset allocate.
  test_support::AllocGuard guard;
  test_signals::in_odd_blocks(got, [&](std::span<float> b) { split.process(b); });
  // The output is already complete at this point, so these calls are covered by the guard without
  // affecting the comparison.
  split.set_params(s);
  split.reset();
  EXPECT_EQ(guard.total(), 0u);
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace fx_core::drive

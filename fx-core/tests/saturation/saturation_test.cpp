/*
 * Tests the stereo saturation effect sample by sample, then the separate waveshaper node. The
 * effect takes its parameters as one array in a fixed order, so most tests start from the defaults
 * and change an entry or two by index. Audio state lives inside the effect, and the tests check
 * when it delays, clears or resets that state. The waveshaper tests compare single outputs with
 * values worked out by hand.
 */
#include "fx-core/saturation/saturation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "fx-core/saturation/waveshaper.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::saturation {
namespace {

// Drive, bias, curve, low cut, high cut, compensation, output, dry/wet.
using Values = std::array<double, kSaturationParamCount>;
constexpr Values kDefaults = {7.0, 0.0, 0.25, 15.0, 18000.0, 0.45, 0.0, 1.0};

// Takes the array by value, so kDefaults stays unchanged and calls can be nested to alter several
// entries.
Values with(std::size_t index, double value, Values v = kDefaults) {
  v[index] = value;
  return v;
}

TEST(Saturation, DryWetZeroIsTheInputDelayedByExactly42Samples) {
  SaturationEffect fx(48000.0f, with(7, 0.0));
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> in(300);
  for (float& v : in) v = d(rng);
  for (std::size_t n = 0; n < in.size(); ++n) {
    const auto out = fx.process(in[n], -in[n]);
    // The delay line starts out silent, so the first 42 outputs are zero. The right input is the
    // negated left one, which would reveal swapped or mixed channels.
    const float expected = n >= 42 ? in[n - 42] : 0.0f;
    ASSERT_EQ(out.left, expected) << n;
    ASSERT_EQ(out.right, -expected) << n;
  }
}

TEST(Saturation, BiasAddsNoOffsetToSilence) {
  // The low cut is switched off here because it would remove a constant offset by itself and hide
  // one left by the bias.
  SaturationEffect fx(48000.0f, with(1, 0.3, with(3, 0.0)));
  for (int n = 0; n < 500; ++n) {
    const auto out = fx.process(0.0f, 0.0f);
    ASSERT_EQ(out.left, 0.0f) << n;
    ASSERT_EQ(out.right, 0.0f) << n;
  }
}

TEST(Saturation, OutputGainCompensatesPositiveDriveOnly) {
  struct Case {
    double drive_db, compensation, output_db, expected_db;
  };
  // Compensation takes back a share of the drive: 24 dB x 0.5 gives -12 dB, and 3 - 10 x 0.45
  // gives -1.5 dB. A drive of -6 dB gets no boost in return, so the output stays at 0 dB.
  for (const Case c : {Case{24.0, 0.5, 0.0, -12.0}, Case{-6.0, 1.0, 0.0, 0.0}, Case{10.0, 0.45, 3.0, -1.5}}) {
    Values v = kDefaults;
    v[0] = c.drive_db;
    v[5] = c.compensation;
    v[6] = c.output_db;
    SaturationEffect fx(48000.0f, v);
    EXPECT_NEAR(20.0 * std::log10(fx.output_gain()), c.expected_db, 1e-4) << c.drive_db;
    EXPECT_NEAR(fx.drive_gain(), std::pow(10.0, c.drive_db / 20.0), 1e-5);
  }
}

TEST(Saturation, LowCutZeroDisablesTheCutAndClearsItsState) {
  SaturationEffect fx(48000.0f, with(3, 500.0));
  for (int n = 0; n < 200; ++n) fx.process(0.5f, 0.5f);
  // Shows that the filter really held something, without which the zero checks below would prove
  // nothing.
  EXPECT_NE(fx.low_cut_state(0), 0.0f);
  fx.apply_params(with(3, 0.0));
  EXPECT_EQ(fx.low_cut_coefficient(), 0.0f);
  // The state is read after one more non-zero sample, so it must not only be cleared but also stay
  // at zero while the cut is off.
  fx.process(0.5f, 0.5f);
  EXPECT_EQ(fx.low_cut_state(0), 0.0f);
  EXPECT_EQ(fx.low_cut_state(1), 0.0f);
}

TEST(Saturation, CurveEndsAreTheSigmoidAndTheCubicClip) {
  // The second argument picks the shape. At 0 an input of 1 gives 1 / sqrt(2); at 1 large inputs
  // stop at 2/3, the value of x - x^3 / 3 at x = 1.
  EXPECT_FLOAT_EQ(saturation_curve(1.0f, 0.0f), 1.0f / std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(saturation_curve(5.0f, 1.0f), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(saturation_curve(-5.0f, 1.0f), -2.0f / 3.0f);
  EXPECT_EQ(saturation_curve(0.0f, 0.4f), 0.0f);
}

TEST(Saturation, ResetReturnsToTheFreshState) {
  SaturationEffect fresh(48000.0f, kDefaults);
  SaturationEffect used(48000.0f, kDefaults);
  for (int n = 0; n < 100; ++n) used.process(0.7f * std::sin(0.1f * n), 0.3f);
  // Left and right were fed different signals, so leftovers in either channel would break the
  // exact match below.
  used.reset();
  for (int n = 0; n < 200; ++n) {
    const float x = 0.5f * std::sin(0.05f * n);
    const auto a = fresh.process(x, -x);
    const auto b = used.process(x, -x);
    ASSERT_EQ(a.left, b.left);
    ASSERT_EQ(a.right, b.right);
  }
}

TEST(Saturation, ProcessApplyAndResetDoNotAllocate) {
  SaturationEffect fx(48000.0f, kDefaults);
  // The effect is built before counting starts; only its running calls must be free of allocation.
  test_support::AllocGuard guard;
  for (int n = 0; n < 64; ++n) fx.process(0.5f, -0.5f);
  fx.apply_params(with(0, 20.0));
  fx.reset();
  EXPECT_EQ(guard.total(), 0u);
}

TEST(Waveshaper, CurvesClipAsSpecified) {
  struct Case {
    std::uint8_t curve;
    float in, out;
  };
  // Curve 2 clips at 1, and curve 0 levels off at 2/3, as does the number 7. Curve 1 stops at
  // tanh(3), about 0.995, even for an input of 10. Curve 3 is odd: 0.5 and -0.5 give opposite
  // results.
  for (const Case c : {Case{2, 1.5f, 1.0f}, Case{2, -0.25f, -0.25f}, Case{0, 2.0f, 2.0f / 3.0f},
                       Case{7, -2.0f, -2.0f / 3.0f}, Case{1, 10.0f, std::tanh(3.0f)},
                       Case{3, 0.5f, 1.0f - std::exp(-1.0f)}, Case{3, -0.5f, std::exp(-1.0f) - 1.0f}}) {
    const auto node = graph_waveshaper_node_new(c.curve, 0.0, 1.0);
    const auto out = graph_waveshaper_process(node, c.in, c.in);
    EXPECT_FLOAT_EQ(out.left, c.out) << int(c.curve) << " " << c.in;
    EXPECT_FLOAT_EQ(out.right, c.out);
  }
}

TEST(Waveshaper, SetUpdatesDriveAndOutputGain) {
  auto node = graph_waveshaper_node_new(2, 0.0, 1.0);
  graph_waveshaper_set(node, 20.0, 0.5);
  const auto out = graph_waveshaper_process(node, 0.05f, -1.0f);
  EXPECT_FLOAT_EQ(out.left, 0.25f);  // 0.05 x 10 = 0.5, x 0.5
  // -1 x 10 = -10, clipped to -1, then x 0.5: the output gain comes after the clip.
  EXPECT_FLOAT_EQ(out.right, -0.5f);
}

}  // namespace
}  // namespace fx_core::saturation

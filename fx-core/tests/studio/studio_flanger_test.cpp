/*
 * Pins the flanger's delay, feedback, inversion and limits with inputs whose result can be worked
 * out by hand. The first tests hold the delay still by setting the depth to zero, and the later
 * ones let it sweep at the extremes of rate and depth. The last one checks the dry path and the
 * replay after a reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx-core/studio/flanger.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

// Zero depth fixes the delay at base_ms; parameters not named here keep their defaults.
std::array<double, kFlangerParamCount> still(double base_ms, double feedback, double invert, double mix) {
  auto v = flanger_defaults();
  v[kFlBaseDelayMs] = base_ms;
  v[kFlDepthMs] = 0.0;
  v[kFlFeedback] = feedback;
  v[kFlInvert] = invert;
  v[kFlDryWet] = mix;
  return v;
}

Flanger make(const std::array<double, kFlangerParamCount>& v, double rate = 48000.0) {
  return Flanger(*flanger_layout(rate), v);
}

TEST(StudioFlanger, WithoutModulationTheWetSignalIsTheInputOneBaseDelayLater) {
  Flanger f = make(still(2.0, 0.0, 0.0, 1.0));  // 96 frames
  for (int i = 0; i < 200; ++i) {
    const stereo::StereoFrame o = f.process(i == 0 ? 1.0f : 0.0f, i == 0 ? -0.5f : 0.0f);
    // The echo is bit exact because 2 ms x 48 = 96 is a whole number of frames and the low-pass
    // acts on the feedback, not on this first pass.
    ASSERT_EQ(o.left, i == 96 ? 1.0f : 0.0f) << i;
    ASSERT_EQ(o.right, i == 96 ? -0.5f : 0.0f) << i;
  }
  // Feedback repeats the echo through the low-pass: the repeat's energy
  // arrives around twice the base delay and sums to the feedback amount.
  Flanger fb = make(still(2.0, 0.5, 0.0, 1.0));
  double repeat = 0.0;
  for (int i = 0; i < 400; ++i) {
    const float o = fb.process(i == 0 ? 1.0f : 0.0f, 0.0f).left;
    // The window lies around 2 x 96 = 192 and leaves out the first echo at 96 and the third at
    // 288. The low-pass smears the repeat, so its samples are summed instead of read at one frame.
    if (i > 150 && i < 250) repeat += o;
  }
  EXPECT_NEAR(repeat, 0.5, 1e-3);
}

TEST(StudioFlanger, InvertedWetHalfMixedCancelsAConstantInput) {
  Flanger f = make(still(3.8, 0.0, 1.0, 0.5));
  float out = 1.0f;
  // 3.8 ms is 182.4 frames, so the line is long full after 960. Then 0.5 x 0.7 - 0.5 x 0.7 = 0.
  for (int i = 0; i < 960; ++i) out = f.process(0.7f, 0.7f).left;
  EXPECT_NEAR(out, 0.0f, 1e-6f);
}

TEST(StudioFlanger, DepthIsLimitedSoTheShortestReadIsTwoSamples) {
  // 0.4 ms at 8 kHz is 3.2 samples; an 8 ms depth would reach below zero.
  auto v = flanger_defaults();
  v[kFlBaseDelayMs] = 0.4;
  v[kFlDepthMs] = 8.0;
  v[kFlRateHz] = 8.0;
  v[kFlFeedback] = 0.95;
  v[kFlDryWet] = 1.0;
  Flanger f = make(v, 8000.0);
  const auto in = time_space_test::noise(8000, 1);
  for (float x : in) {
    const stereo::StereoFrame o = f.process(x, x);
    ASSERT_TRUE(std::isfinite(o.left) && std::isfinite(o.right));
  }
  // At the other end, 12 ms base plus 8 ms depth fits the 20 ms line.
  v[kFlBaseDelayMs] = 12.0;
  // 12 + 8 = 20 ms is 7680 samples at this rate, the far end of the line.
  Flanger deep = make(v, 384000.0);
  for (int i = 0; i < 40000; ++i) deep.process(0.1f, 0.1f);
}

TEST(StudioFlanger, DryWetZeroIsExactAndResetReplaysTheSameSound) {
  auto v = flanger_defaults();
  v[kFlDryWet] = 0.0;
  Flanger dry = make(v);
  const auto in = time_space_test::noise(4800, 2);
  for (float x : in) ASSERT_EQ(dry.process(x, -x).right, -x);
  Flanger f = make(flanger_defaults());
  std::vector<float> first(in.size()), again(in.size());
  EXPECT_REALTIME_SAFE(for (std::size_t i = 0; i < in.size(); ++i) first[i] = f.process(in[i], in[i]).right);
  auto changed = flanger_defaults();
  changed[kFlLowpassHz] = 900.0;
  EXPECT_REALTIME_SAFE(f.set_params(changed));
  EXPECT_REALTIME_SAFE(f.set_params(flanger_defaults()));
  // The reset comes after the parameters are back at their defaults, so the replay starts with the
  // same settings and a cleared state.
  EXPECT_REALTIME_SAFE(f.reset());
  for (std::size_t i = 0; i < in.size(); ++i) again[i] = f.process(in[i], in[i]).right;
  EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace fx_core::studio

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fx-core/studio/phaser.hpp"
#include "fx-core/tests/studio/studio_test_util.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr float kRate = 48000.0f;

// Steady-state RMS of a unit-amplitude tone through a frame processor,
// divided by the tone's RMS.
template <class Process>
double tone_gain(Process&& process, double freq_hz, std::size_t n = 24000) {
  const auto tone = studio_test::sine(n, freq_hz, kRate);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = process(tone[i]);
  return studio_test::rms(std::span(out).subspan(n / 2)) / studio_test::rms(std::span(tone).subspan(n / 2));
}

TEST(StudioGraphPhaser, AtDepthZeroItSitsAt1100HzAndKeepsUnitMagnitude) {
  for (double f : {300.0, 1100.0, 5000.0}) {
    GraphPhaserNode node(4, std::array<float, 4>{0.3f, 0.0f, 0.0f, 1.0f}, kRate);
    EXPECT_NEAR(tone_gain([&](float x) { return node.process(x, x).left; }, f), 1.0, 1e-3) << f;
  }
  // Three Q-1 all-passes turn 1100 Hz by 540 degrees: half mixed with the
  // dry signal it cancels there, but not an octave away.
  GraphPhaserNode three(3, std::array<float, 4>{0.3f, 0.0f, 0.0f, 0.5f}, kRate);
  EXPECT_LT(tone_gain([&](float x) { return three.process(x, x).left; }, 1100.0), 1e-3);
  GraphPhaserNode other(3, std::array<float, 4>{0.3f, 0.0f, 0.0f, 0.5f}, kRate);
  EXPECT_GT(tone_gain([&](float x) { return other.process(x, x).left; }, 2200.0), 0.1);
}

TEST(StudioGraphPhaser, FeedbackAddsAScaledCopyOfTheInputAndValuesAreClamped) {
  // Two stages at their centre turn 360 degrees: y = x there, so the output
  // is (0.3 x feedback + 1) x.
  GraphPhaserNode node(2, std::array<float, 4>{0.3f, 0.0f, 0.5f, 1.0f}, kRate);
  EXPECT_NEAR(tone_gain([&](float x) { return node.process(x, x).left; }, 1100.0), 1.15, 2e-3);
  node.set_params(std::array<float, 4>{2.0f, 3.0f, -2.0f, 1.5f});
  EXPECT_EQ(node.bank(1).rate_hz, 2.0f);
  EXPECT_EQ(node.bank(1).depth, 1.0f);
  EXPECT_EQ(node.bank(1).feedback, -0.95f);
  EXPECT_EQ(node.bank(0).mix, 1.0f);
  EXPECT_EQ(graph_phaser_history_bytes(12), 384u);
  // The LFO moves the notch: at full depth the output is no steady tone.
  GraphPhaserNode sweep(3, std::array<float, 4>{4.0f, 1.0f, 0.0f, 0.5f}, kRate);
  const auto in = studio_test::sine(24000, 1100.0, kRate);
  std::vector<float> out(in.size());
  EXPECT_REALTIME_SAFE(for (std::size_t i = 0; i < in.size(); ++i) out[i] = sweep.process(in[i], in[i]).left);
  EXPECT_GT(studio_test::rms(out), 0.1);
  EXPECT_REALTIME_SAFE(sweep.reset());
  EXPECT_EQ(sweep.bank(0).angle, 0.0f);
  EXPECT_EQ(sweep.bank(0).y1[0], 0.0f);
}

TEST(StudioStereoPhaser, TempoRatesUseAtLeastAnEighthBeatAndAtMost40Hz) {
  struct Case {
    double rate, beats, bpm, want;
  };
  const Case cases[] = {
      {0.45, 0.0, 120.0, 0.45}, {0.45, 0.1, 120.0, 16.0}, {0.45, 0.125, 400.0, 40.0}, {0.45, 2.0, 120.0, 1.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(stereo_phaser_rate_hz(c.rate, c.beats, c.bpm), c.want);
  auto v = stereo_phaser_defaults();
  v[kSphCycleBeats] = 0.1;
  StereoPhaser p(kRate, v);
  for (int i = 0; i < 2900; ++i) p.process(0.0f, 0.0f, 120.0);
  EXPECT_NEAR(p.lfo_phase(), 2900.0 * 16.0 / kRate, 1e-9);
}

// A stereo phaser with every stage at `center_hz` and nothing moving it.
std::array<double, kStereoPhaserParamCount> fixed_sweep(double stages, double center_hz, double mix) {
  auto v = stereo_phaser_defaults();
  v[kSphDepth] = 0.0;
  v[kSphSpreadOct] = 0.0;
  v[kSphEnvelopeBlend] = 0.0;
  v[kSphStereoOffsetSt] = 0.0;
  v[kSphRegeneration] = 0.0;
  v[kSphBassProtectHz] = 0.0;
  v[kSphWetTrimDb] = 0.0;
  v[kSphStages] = stages;
  v[kSphCenterHz] = center_hz;
  v[kSphDryWet] = mix;
  return v;
}

TEST(StudioStereoPhaser, TheStageCountPicksTheTapAfterFourSixEightOrTwelveStages) {
  // Each first-order stage turns its centre by 90 degrees; mixed half and
  // half with the dry tone, 4, 8 and 12 stages (full turns) add up and 6
  // stages (540 degrees) cancel.
  const std::array<double, 4> want{1.0, 0.0, 1.0, 1.0};
  for (std::size_t s = 0; s < 4; ++s) {
    StereoPhaser p(kRate, fixed_sweep(static_cast<double>(s), 870.0, 0.5));
    EXPECT_NEAR(tone_gain([&](float x) { return p.process(x, x, 120.0).left; }, 870.0), want[s], 2e-3) << s;
    EXPECT_EQ(p.stage_weights()[s], 1.0);
  }
  // Fully wet, every count keeps a steady tone at unit magnitude, and all
  // twelve stages are tuned even when only four are heard.
  StereoPhaser p(kRate, fixed_sweep(0.0, 870.0, 1.0));
  EXPECT_NEAR(tone_gain([&](float x) { return p.process(x, x, 120.0).left; }, 3000.0), 1.0, 1e-3);
  EXPECT_EQ(p.coefficient(0, 11), p.coefficient(0, 0));
  EXPECT_LT(p.coefficient(0, 11), 0.0);
  // Switching the count glides the weights over 3.5 ms and then snaps them.
  auto v = fixed_sweep(0.0, 870.0, 1.0);
  v[kSphStages] = 3.0;
  p.set_params(v);
  p.process(0.0f, 0.0f, 120.0);
  EXPECT_GT(p.stage_weights()[0], 0.9);
  EXPECT_LT(p.stage_weights()[3], 0.1);
  for (int i = 0; i < 4800; ++i) p.process(0.0f, 0.0f, 120.0);
  EXPECT_EQ(p.stage_weights(), (std::array<double, 4>{0.0, 0.0, 0.0, 1.0}));
}

TEST(StudioStereoPhaser, BassProtectionKeepsTheLowsDryAndDryWetZeroIsExact) {
  auto v = fixed_sweep(1.0, 200.0, 1.0);
  v[kSphBassProtectHz] = 800.0;
  StereoPhaser p(kRate, v);
  const auto low = studio_test::sine(48000, 30.0, kRate, 0.5);
  double worst = 0.0;
  for (std::size_t i = 0; i < low.size(); ++i) {
    const float o = p.process(low[i], low[i], 120.0).left;
    if (i > 24000) worst = std::max(worst, std::fabs(static_cast<double>(o - low[i])));
  }
  EXPECT_LT(worst, 0.05);  // unprotected, 6 stages at 200 Hz would turn it far

  auto d = stereo_phaser_defaults();
  d[kSphDryWet] = 0.0;
  StereoPhaser dry(kRate, d);
  studio_test::expect_passes_bit_exact([&](float l, float r) { return dry.process(l, r, 120.0); }, 9600);
}

TEST(StudioStereoPhaser, ResetReplaysTheSameSoundWithoutAllocating) {
  auto v = stereo_phaser_defaults();
  v[kSphEnvelopeBlend] = 0.5;
  v[kSphBassProtectHz] = 120.0;
  StereoPhaser p(kRate, v);
  const auto in = time_space_test::noise(9600, 4);
  std::vector<float> first(in.size()), again(in.size());
  EXPECT_REALTIME_SAFE(for (std::size_t i = 0; i < in.size(); ++i) first[i] = p.process(in[i], in[i], 120.0).right);
  EXPECT_REALTIME_SAFE(p.reset());
  EXPECT_REALTIME_SAFE(p.set_params(v));
  for (std::size_t i = 0; i < in.size(); ++i) again[i] = p.process(in[i], in[i], 120.0).right;
  EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace fx_core::studio

/*
 * Checks tremolo and auto-pan against closed-form gain curves, mostly by feeding a constant 1 so
 * that the output is the gain itself. A StereoMotion value is built for one mode and handed to
 * free functions that process, reset or re-parameterise it. Its phase counts cycles from 0 to 1,
 * is read before it advances, and is public, so tests inspect it or set it directly. The waveform
 * function is also checked alone, without any state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fx-core/studio/stereo_motion.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr float kRate = 48000.0f;

TEST(StudioStereoMotion, TremoloFollowsARaisedCosineWithTheRightPhaseOffset) {
  auto v = stereo_motion_defaults(StereoMotionMode::Tremolo);
  v[kSmDepth] = 1.0;
  v[kSmShape] = 0.0;
  v[kSmSymmetry] = 0.5;
  v[kSmRateHz] = 4.0;
  v[kSmRightPhaseDeg] = 90.0;
  v[kSmDryWet] = 1.0;
  StereoMotion m = stereo_motion_new(v, kRate, StereoMotionMode::Tremolo);
  // 12000 frames are exactly one cycle at 4 Hz. The right side runs 90 degrees, or 0.25 of a
  // cycle, ahead, so on the first frame the left gain is 1 and the right one 0.5.
  for (int i = 0; i < 12000; ++i) {
    const double p = std::fmod(i * 4.0 / kRate, 1.0);
    const stereo::StereoFrame o = stereo_motion_process(m, 1.0f, 1.0f, 120.0);
    ASSERT_NEAR(o.left, (1.0 + std::cos(2.0 * std::numbers::pi * p)) / 2.0, 1e-5) << i;
    ASSERT_NEAR(o.right, (1.0 + std::cos(2.0 * std::numbers::pi * (p + 0.25))) / 2.0, 1e-5) << i;
  }
  // Placing the phase at the trough checks that full depth really closes the gain to silence.
  m.phase = 0.5;
  EXPECT_NEAR(stereo_motion_process(m, 1.0f, 1.0f, 120.0).left, 0.0f, 1e-7f);
}

TEST(StudioStereoMotion, WaveformSymmetryAndShape) {
  // Symmetry 0.1: from 1 down to the minimum within the first tenth.
  EXPECT_DOUBLE_EQ(stereo_motion_waveform(0.0, 0.1, 0.0), 1.0);
  // Symmetry is the share of the cycle spent falling. With 0.1 the rise takes the other 0.9, so
  // its midpoint, where the wave crosses 0, is at 0.1 + 0.45 = 0.55.
  EXPECT_NEAR(stereo_motion_waveform(0.1, 0.1, 0.0), -1.0, 1e-12);
  EXPECT_NEAR(stereo_motion_waveform(0.55, 0.1, 0.0), 0.0, 1e-12);
  // Shape 1 is a rounded square: 1 stays 1, small values are pushed out.
  EXPECT_DOUBLE_EQ(stereo_motion_waveform(0.0, 0.5, 1.0), 1.0);
  const double c = std::cos(2.0 * std::numbers::pi * 0.2);
  // Here c is about 0.309, which the full shape pushes out to 2.163 / 2.854 = 0.758. Shape 0.5
  // goes half of that way and gives 0.533.
  EXPECT_NEAR(stereo_motion_waveform(0.2, 0.5, 1.0), 7.0 * c / (6.0 * c + 1.0), 1e-12);
  EXPECT_NEAR(stereo_motion_waveform(0.2, 0.5, 0.5), c + 0.5 * (7.0 * c / (6.0 * c + 1.0) - c), 1e-12);
}

TEST(StudioStereoMotion, CycleInBeatsSetsTheRate) {
  struct Case {
    double beats, bpm, want_hz;
  };
  // The rate is bpm / 60 / beats, kept between 0.02 and 30 Hz. A quarter beat at 600 bpm would be
  // 40 Hz and is capped, a stopped tempo falls to the lower limit, and 0 beats uses the rate
  // parameter's default of 3.8 Hz.
  const Case cases[] = {
      {1.0, 120.0, 2.0}, {8.0, 60.0, 0.125}, {0.0, 120.0, 3.8}, {8.0, 0.0, 0.02}, {0.25, 600.0, 30.0}};
  for (const Case& c : cases) {
    auto v = stereo_motion_defaults(StereoMotionMode::Tremolo);
    v[kSmCycleBeats] = c.beats;
    StereoMotion m = stereo_motion_new(v, kRate, StereoMotionMode::Tremolo);
    for (int i = 0; i < 100; ++i) stereo_motion_process(m, 0.0f, 0.0f, c.bpm);
    // Even at 30 Hz, 100 frames cover just 0.0625 of a cycle, so the phase has not wrapped and
    // shows the rate directly.
    EXPECT_NEAR(m.phase, 100.0 * c.want_hz / kRate, 1e-9) << c.beats << " " << c.bpm;
  }
}

TEST(StudioStereoMotion, AutoPanUsesEqualPowerGainsAroundTheBalance) {
  struct Case {
    double balance, depth;
    float want_left, want_right;
  };
  // The squared gains add up to 2 in each row, which is what equal power means here: 1 and 1 in
  // the centre, 0 and sqrt(2) at either end. In the last row 0.5 + 1 goes past the right end and
  // is limited to it.
  const Case cases[] = {{0.0, 0.0, 1.0f, 1.0f},
                        {1.0, 0.0, 0.0f, std::numbers::sqrt2_v<float>},
                        {-1.0, 0.0, std::numbers::sqrt2_v<float>, 0.0f},
                        {0.0, 1.0, 0.0f, std::numbers::sqrt2_v<float>},   // phase 0: w = 1
                        {0.5, 1.0, 0.0f, std::numbers::sqrt2_v<float>}};  // clamped at +1
  for (const Case& c : cases) {
    auto v = stereo_motion_defaults(StereoMotionMode::AutoPan);
    v[kSmBalance] = c.balance;
    v[kSmDepth] = c.depth;
    v[kSmDryWet] = 1.0;
    StereoMotion m = stereo_motion_new(v, kRate, StereoMotionMode::AutoPan);
    const stereo::StereoFrame o = stereo_motion_process(m, 1.0f, 1.0f, 120.0);
    EXPECT_NEAR(o.left, c.want_left, 1e-6f) << c.balance << " " << c.depth;
    EXPECT_NEAR(o.right, c.want_right, 1e-6f) << c.balance << " " << c.depth;
  }
}

TEST(StudioStereoMotion, DryWetZeroIsExactAndResetRestartsThePhase) {
  auto v = stereo_motion_defaults(StereoMotionMode::Tremolo);
  v[kSmDryWet] = 0.0;
  v[kSmDepth] = 1.0;
  StereoMotion m = stereo_motion_new(v, kRate, StereoMotionMode::Tremolo);
  // The dry sample must come back exactly even at full depth, and the phase check after the loop
  // shows that the modulation still ran.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(stereo_motion_process(m, 0.3f, -0.7f, 120.0).right, -0.7f);
  EXPECT_GT(m.phase, 0.0);
  EXPECT_REALTIME_SAFE(stereo_motion_reset(m));
  EXPECT_EQ(m.phase, 0.0);
  // A half-wet mix makes the guarded call below compute and blend a modulated signal.
  v[kSmDryWet] = 0.5;
  EXPECT_REALTIME_SAFE(stereo_motion_set_params(m, v));
  EXPECT_REALTIME_SAFE(stereo_motion_process(m, 1.0f, 1.0f, 120.0));
}

}  // namespace
}  // namespace fx_core::studio

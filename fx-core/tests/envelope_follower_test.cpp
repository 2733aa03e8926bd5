/*
 * Exercises two small per-sample pieces of dynamics processing: a follower that blends a peak and
 * an RMS detector and then smooths the result with separate attack and release, and a gain law
 * that compares a fast with a slow envelope. The follower keeps its state in a struct owned by the
 * caller, while the gain law depends only on its inputs.
 */
#include "fx-core/dynamics/envelope_follower.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dy = fx_core::dynamics;

namespace {

TEST(EnvelopeFollower, peak_and_rms_blend) {
  // The order is peak decay, RMS blend, RMS averaging weight, attack and release. An attack and
  // release of 1 let the envelope equal the detector at once, so the blend alone is tested.
  const dy::EnvelopeFollowerCoefficients peak_only{0.999, 0.0, 0.01, 1.0, 1.0};
  const dy::EnvelopeFollowerCoefficients rms_only{0.999, 1.0, 0.01, 1.0, 1.0};
  dy::EnvelopeFollowerState a, b;
  double ea = 0, eb = 0;
  for (int i = 0; i < 5000; ++i) {
    const double x = (i % 2 == 0) ? 0.5 : -0.5;  // square wave: peak = RMS = 0.5
    ea = dy::envelope_follow(a, x, peak_only);
    // One pulse in four gives a mean square of 0.25. The averaging leaves some ripple, hence the
    // wider tolerance.
    eb = dy::envelope_follow(b, i % 4 == 0 ? 1.0 : 0.0, rms_only);  // RMS 0.5, peak ~1
  }
  EXPECT_NEAR(ea, 0.5, 1e-12);
  EXPECT_NEAR(eb, 0.5, 0.05);
}

TEST(EnvelopeFollower, attack_and_release_coefficients) {
  const dy::EnvelopeFollowerCoefficients c{0.0, 0.0, 1.0, 0.5, 0.25};
  dy::EnvelopeFollowerState s;
  // Each step moves the envelope by a fraction of the gap: 0 + 0.5 x (1 - 0) = 0.5, then 0.5 +
  // 0.25 x (0 - 0.5) = 0.375. The zero peak decay makes the detector equal to the current input.
  EXPECT_EQ(dy::envelope_follow(s, 1.0, c), 0.5);    // rises with the attack
  EXPECT_EQ(dy::envelope_follow(s, 0.0, c), 0.375);  // falls with the release
}

TEST(EnvelopeFollower, non_finite_input_does_not_spread_and_silence_flushes) {
  const dy::EnvelopeFollowerCoefficients c{0.99, 0.5, 0.01, 0.5, 0.01};
  dy::EnvelopeFollowerState s;
  for (int i = 0; i < 100; ++i) dy::envelope_follow(s, 0.8, c);
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    const double e = dy::envelope_follow(s, bad, c);
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_TRUE(std::isfinite(s.mean_square));
    EXPECT_TRUE(std::isfinite(s.peak));
  }
  int frames = 0;
  // The state must become exactly zero, not merely tiny. The frame limit turns an endless decay
  // into a failure.
  while (s.envelope != 0.0 || s.peak != 0.0 || s.mean_square != 0.0) {
    dy::envelope_follow(s, 0.0, c);
    ASSERT_LT(++frames, 200000);
  }
}

TEST(TransientGain, law) {
  dy::TransientGainInputs in;
  in.attack_db = 6.0f;
  in.sustain_db = -6.0f;
  in.output_gain = 0.5f;
  in.input = {0.8f, -0.4f};
  // Equal envelopes: only the output gain applies.
  in.fast = {0.3f, 0.3f};
  in.slow = {0.3f, 0.3f};
  EXPECT_EQ(dy::transient_gain(in, 0), 0.5f * 0.8f);
  // Rising hard (t >= 1): the full attack gain; decaying: the sustain gain.
  in.fast = {1.0f, 0.0f};
  in.slow = {0.1f, 0.5f};
  // t = 2 (fast - slow) / (fast + slow), here about 1.64, is limited to 1, so the full 6 dB apply:
  // 10^(6 / 20) = 10^0.3. Channel 1 gives -2, limited to -1, which selects the sustain gain.
  EXPECT_NEAR(dy::transient_gain(in, 0), std::pow(10.0f, 0.3f) * 0.5f * 0.8f, 1e-6f);
  EXPECT_NEAR(dy::transient_gain(in, 1), std::pow(10.0f, -0.3f) * 0.5f * -0.4f, 1e-6f);
  // Full link: both channels follow the loudest envelopes.
  in.link = 1.0f;
  in.fast_max = 1.0f;
  in.slow_max = 0.5f;
  // About 0.667, so the gain is near 4 dB. Channel 1 on its own is decaying, but the linked maxima
  // make it rise. The 0.0001 keeps the quotient defined when both envelopes are zero.
  const float t = 2.0f * (1.0f - 0.5f) / (1.5f + 0.0001f);
  EXPECT_NEAR(dy::transient_gain(in, 1), std::pow(10.0f, 0.05f * t * 6.0f) * 0.5f * -0.4f, 1e-6f);
}

}  // namespace

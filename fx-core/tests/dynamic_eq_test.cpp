/*
 * Probes a stereo EQ whose bell gain moves with the level of its own band, mostly by sending sines
 * through it and measuring how much the left channel's level changes. The audio tests fill a
 * parameter array with defaults, override entries by index, build an EQ and then process it frame
 * by frame. State lives in the EQ between calls, so a test that reuses one must reset it or leave
 * it time to settle. The knee and curve tests call pure functions and need no EQ.
 */
#include "fx-core/envelope/dynamic_eq.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

#include "fx-core/graph/descriptors.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace ev = fx_core::envelope;
namespace gr = fx_core::graph;

namespace {

// The two members differ in sign convention: gain_db is negative for a cut, while dynamic_db comes
// from the channel state and is positive even when the band is cut.
struct Level {
  double gain_db;    // output RMS over input RMS, left channel
  float dynamic_db;  // left channel's dynamic gain state
};

// A steady sine through the EQ (left = amplitude, right = amplitude x
// right_scale); levels measured over the second half.
Level run_sine(ev::DynamicEq& eq, double freq_hz, double amplitude, double right_scale = 1.0) {
  double in = 0.0, out = 0.0;
  // 19200 frames are 0.4 s at 48 kHz. The first 9600 let the detector and gain settle; the other
  // 0.2 s hold whole cycles of the tones used here (560 at 2800 Hz, 12 at 60 Hz), so no partial
  // cycle biases the sums.
  const int n = 19200;
  for (int i = 0; i < n; ++i) {
    // The sample spacing is fixed at 48 kHz, so freq_hz is the true frequency only for an EQ built
    // at that rate.
    const double s = amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * i / 48000.0);
    const float l = static_cast<float>(s);
    const fx_core::stereo::StereoFrame y = ev::dynamic_eq_process(eq, l, static_cast<float>(s * right_scale));
    if (i >= n / 2) {
      in += static_cast<double>(l) * l;
      out += static_cast<double>(y.left) * y.left;
    }
  }
  // Both sums cover the same frames, so the count cancels, and 10 log10 of the power ratio equals
  // 20 log10 of the RMS ratio. The input must not be silent, or the division is 0 / 0.
  return {10.0 * std::log10(out / in), eq.channels[0].gain_db};
}

TEST(DynamicEq, parameter_positions_match_the_descriptor_table) {
  const auto rows = gr::static_param_descriptors(gr::GraphNodeKind::of(gr::NodeCode::DynamicEq));
  // The size is asserted first because the loop below indexes rows with the parameter constants.
  ASSERT_EQ(rows.size(), ev::kDynamicEqParamCount);
  const std::pair<std::size_t, std::string_view> names[] = {
      {ev::kDeqFrequencyHz, "Frequency"},       {ev::kDeqDynamicRangeDb, "Dynamic range"}, {ev::kDeqKneeDb, "Knee"},
      {ev::kDeqRmsTimeMs, "RMS detector time"}, {ev::kDeqListen, "Listen to sidechain"},
  };
  for (const auto& [i, name] : names) EXPECT_EQ(rows[i].name, name);
  // Later tests send their tone at 2800 Hz without setting the frequency, so they depend on this
  // default.
  EXPECT_EQ(ev::dynamic_eq_defaults()[ev::kDeqFrequencyHz], 2800.0);
}

TEST(DynamicEq, knee_table) {
  // The slope for a ratio of 2.5: 0.6 dB of gain for each dB over the threshold.
  const double q = 1.0 - 1.0 / 2.5;
  struct Case {
    double over;
    double knee;
    double want;
  };
  // Inside the knee the gain is q (over + knee / 2)^2 / (2 knee): at over = 0 and knee 6 that is 9
  // / 12 = 0.75 q. It meets zero at -3 and the straight line at +3, where 36 / 12 = 3. A knee of 0
  // must give a hard corner without dividing by zero.
  const Case cases[] = {
      {-3.0, 6.0, 0.0},      {0.0, 6.0, 0.75 * q}, {3.0, 6.0, 3.0 * q}, {-1.5, 6.0, q * 2.25 / 12.0}, {-10.0, 6.0, 0.0},
      {12.0, 6.0, 12.0 * q}, {-0.5, 0.0, 0.0},     {0.0, 0.0, 0.0},     {2.0, 0.0, 2.0 * q},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ev::dynamic_eq_knee_gain_db(c.over, q, c.knee), c.want) << c.over;
}

TEST(DynamicEq, loud_band_is_cut_or_boosted_by_at_most_the_range) {
  struct Case {
    double range_db;
    double ratio;
    double want_db;
  };
  // A 0.5 sine has an RMS near -9 dBFS, about 51 dB over the -60 threshold. Even at ratio 2.5 that
  // asks for some 30 dB, so the range is what limits the result. Range 0 and ratio 1 each leave no
  // dynamic gain.
  const Case cases[] = {{-6.0, 20.0, -6.0}, {6.0, 20.0, 6.0}, {-12.0, 2.5, -12.0}, {0.0, 20.0, 0.0}, {-6.0, 1.0, 0.0}};
  for (const Case& c : cases) {
    auto v = ev::dynamic_eq_defaults();
    v[ev::kDeqDynamicRangeDb] = c.range_db;
    v[ev::kDeqRatio] = c.ratio;
    v[ev::kDeqThresholdDbfs] = -60.0;
    ev::DynamicEq eq = ev::dynamic_eq_new(v, 48000.0f);
    const Level l = run_sine(eq, 2800.0, 0.5);
    EXPECT_NEAR(l.gain_db, c.want_db, 0.15) << c.range_db << " " << c.ratio;
    // The gain state may reach the range but not pass it; 1e-5 allows for float rounding.
    EXPECT_LE(l.dynamic_db, std::fabs(c.range_db) + 1e-5);
    if (c.range_db == 0.0 || c.ratio == 1.0) {
      EXPECT_EQ(l.dynamic_db, 0.0f);
    }
  }
}

TEST(DynamicEq, neutral_band_passes_the_input_exactly) {
  auto v = ev::dynamic_eq_defaults();
  v[ev::kDeqRatio] = 1.0;  // never moves g; static gain 0 gives a flat bell
  ev::DynamicEq eq = ev::dynamic_eq_new(v, 48000.0f);
  for (int i = 0; i < 4000; ++i) {
    const float x = static_cast<float>(0.9 * std::sin(0.37 * i));
    // Opposite signs on the two channels make a swap or a mix of them visible.
    const fx_core::stereo::StereoFrame y = ev::dynamic_eq_process(eq, x, -x);
    ASSERT_EQ(y.left, x);
    ASSERT_EQ(y.right, -x);
  }
}

TEST(DynamicEq, quiet_band_and_far_frequencies_are_left_alone) {
  auto v = ev::dynamic_eq_defaults();
  v[ev::kDeqThresholdDbfs] = -20.0;
  v[ev::kDeqKneeDb] = 0.0;
  ev::DynamicEq quiet = ev::dynamic_eq_new(v, 48000.0f);
  // The peak is -40 dBFS against a threshold of -20, and the zero knee means nothing starts below
  // the threshold.
  EXPECT_NEAR(run_sine(quiet, 2800.0, 0.01).gain_db, 0.0, 0.01);
  // A second EQ keeps the first run's detector state out of this measurement.
  ev::DynamicEq far = ev::dynamic_eq_new(v, 48000.0f);
  // At 0.5 this tone is well over the threshold by itself, so it stays unchanged only if the
  // detector listens to its band and the bell is flat this far down.
  const Level l = run_sine(far, 60.0, 0.5);
  EXPECT_NEAR(l.gain_db, 0.0, 0.05);
}

TEST(DynamicEq, stereo_link_spreads_the_louder_channel_gain) {
  for (double link : {0.0, 1.0}) {
    auto v = ev::dynamic_eq_defaults();
    v[ev::kDeqThresholdDbfs] = -40.0;
    v[ev::kDeqRatio] = 20.0;
    v[ev::kDeqStereoLink] = link;
    ev::DynamicEq eq = ev::dynamic_eq_new(v, 48000.0f);
    // Left quiet (below threshold), right loud.
    const Level l = run_sine(eq, 2800.0, 0.001, 500.0);
    // The left channel peaks at -60 dBFS, under the -40 threshold, so its own detector asks for
    // nothing. With full link it takes the gain of the right channel, which at 0.5 is loud enough
    // to reach the default range of -6 dB.
    if (link == 1.0) {
      EXPECT_NEAR(l.gain_db, -6.0, 0.2);
    } else {
      EXPECT_NEAR(l.gain_db, 0.0, 0.05);
    }
  }
}

TEST(DynamicEq, listen_outputs_the_detector_band) {
  auto v = ev::dynamic_eq_defaults();
  v[ev::kDeqListen] = 1.0;
  v[ev::kDeqQ] = 4.0;
  ev::DynamicEq eq = ev::dynamic_eq_new(v, 48000.0f);
  EXPECT_NEAR(run_sine(eq, 2800.0, 0.001).gain_db, 0.0, 0.05);  // unity at the centre
  // Clears what the first tone left in the filters. The next one lies more than four octaves below
  // the centre, where a band-pass with a Q of 4 passes very little.
  ev::dynamic_eq_reset(eq);
  EXPECT_LT(run_sine(eq, 150.0, 0.001).gain_db, -25.0);
}

// A static bell whose gain never moves still follows a new centre, and a
// gliding gain keeps its design within one redesign step.
TEST(DynamicEq, bell_follows_the_centre_and_settles_exactly) {
  auto v = ev::dynamic_eq_defaults();
  v[ev::kDeqStaticGainDb] = 9.0;
  // With no dynamic range the gain stays at 9 dB, so only the change of centre can cause the bell
  // to be redesigned.
  v[ev::kDeqDynamicRangeDb] = 0.0;
  ev::DynamicEq eq = ev::dynamic_eq_new(v, 48000.0f);
  EXPECT_NEAR(run_sine(eq, 2800.0, 0.01).gain_db, 9.0, 0.1);
  v[ev::kDeqFrequencyHz] = 700.0;
  // The running EQ is updated in place, and the unmeasured first half of the next sine gives it
  // time to reach the new centre.
  ev::dynamic_eq_apply_params(eq, v);
  EXPECT_NEAR(run_sine(eq, 700.0, 0.01).gain_db, 9.0, 0.1);

  v = ev::dynamic_eq_defaults();
  v[ev::kDeqThresholdDbfs] = -40.0;
  v[ev::kDeqDynamicRangeDb] = -6.0;
  ev::DynamicEq gliding = ev::dynamic_eq_new(v, 48000.0f);
  run_sine(gliding, 2800.0, 0.5);
  // A reference, not a copy, so the checks in the loop see the state after each frame.
  const ev::DynamicEqChannel& c = gliding.channels[0];
  // Confirms that the band was really cut first; otherwise the glide below would have nothing to
  // follow.
  EXPECT_LT(c.last_gain_db, -1.0);
  for (int i = 0; i < 48000; ++i) {
    ev::dynamic_eq_process(gliding, 0.0f, 0.0f);  // the gain glides back towards 0
    // The bell is not redesigned for tiny gain changes, so its design gain may lag the current
    // gain, but by less than one step on any frame.
    ASSERT_LT(std::fabs(c.bell_gain_db - c.last_gain_db), ev::kDeqBellStepDb) << i;
  }
}

TEST(DynamicEq, curve_points) {
  // The fields are centre, Q, static gain and dynamic range, the last two in dB. With a range of 0
  // both curves come from the same gain and must match exactly.
  const ev::DynamicEqBand flat{2800.0f, 2.0f, 4.0f, 0.0f};
  for (double f : {30.0, 500.0, 2800.0, 12000.0}) {
    const ev::DynamicEqCurvePoint p = ev::dynamic_eq_curve_points(flat, 48000.0f, f);
    EXPECT_EQ(p.static_db, p.full_db) << f;
  }
  // At the centre the full curve is the sum of both gains: 3 + (-9) = -6 dB.
  const ev::DynamicEqBand band{1000.0f, 1.5f, 3.0f, -9.0f};
  const ev::DynamicEqCurvePoint at = ev::dynamic_eq_curve_points(band, 48000.0f, 1000.0);
  EXPECT_NEAR(at.static_db, 3.0f, 0.01f);
  EXPECT_NEAR(at.full_db, -6.0f, 0.01f);
  // A NaN sample rate must give the same curve as 48 kHz, compared at a frequency on the bell's
  // slope, where the rate has an influence.
  const ev::DynamicEqCurvePoint nan_rate =
      ev::dynamic_eq_curve_points(band, std::numeric_limits<float>::quiet_NaN(), 700.0);
  const ev::DynamicEqCurvePoint at48 = ev::dynamic_eq_curve_points(band, 48000.0f, 700.0);
  EXPECT_EQ(nan_rate.static_db, at48.static_db);
  EXPECT_EQ(nan_rate.full_db, at48.full_db);
}

TEST(DynamicEq, non_finite_input_recovers_and_reset_clears) {
  auto v = ev::dynamic_eq_defaults();
  v[ev::kDeqThresholdDbfs] = -60.0;
  ev::DynamicEq eq = ev::dynamic_eq_new(v, 96000.0f);
  const ev::DynamicEq fresh = eq;
  for (float b : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const fx_core::stereo::StereoFrame y = ev::dynamic_eq_process(eq, b, b);
    EXPECT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
  }
  run_sine(eq, 2800.0, 0.5);
  // Shows that the gain had moved, so the zero expected after the reset means something.
  EXPECT_GT(eq.channels[0].gain_db, 1.0f);
  ev::dynamic_eq_reset(eq);
  EXPECT_EQ(eq.channels[0].gain_db, 0.0f);
  EXPECT_EQ(eq.channels[1].mean_square, 0.0);
  EXPECT_EQ(eq.channels[0].detector.ic1, fresh.channels[0].detector.ic1);
}

TEST(DynamicEq, apply_process_and_reset_do_not_allocate) {
  auto v = ev::dynamic_eq_defaults();
  ev::DynamicEq eq = ev::dynamic_eq_new(v, 48000.0f);
  // Counting starts after construction, so building the EQ may allocate.
  test_support::AllocGuard guard;
  for (int i = 0; i < 2000; ++i) {
    // The three values cycle with different periods and the frequency changes on every pass, so
    // apply keeps receiving new settings.
    v[ev::kDeqFrequencyHz] = 2000.0 + i % 10;
    v[ev::kDeqRatio] = 2.0 + i % 3;
    v[ev::kDeqAttackMs] = 5.0 + i % 4;
    ev::dynamic_eq_apply_params(eq, v);
    ev::dynamic_eq_process(eq, 0.5f, -0.4f);
  }
  ev::dynamic_eq_reset(eq);
  EXPECT_EQ(guard.total(), 0u);
}

}  // namespace

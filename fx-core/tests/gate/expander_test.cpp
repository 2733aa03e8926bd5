/*
 * Tests a stereo downward expander at two levels: the complete processor with its detector,
 * sidechain filters and look-ahead delay, and the single gain step that decides between open, hold
 * and closed. Settings are an array indexed by position, next to a look-ahead mode and a sample
 * rate given at construction. Attenuation is a positive number of dB throughout. Several tests
 * compare outputs exactly, either with a delayed copy of the input or with a second instance.
 */
#include "fx-core/gate/expander.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tools/test-support/noise.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::gate {
namespace {

using Values = std::array<double, kExpanderParamCount>;
// The descriptor defaults.
constexpr Values kDefaults = {-40.0, 3.0, 6.0, 30.0, 4.0, 0.8, 25.0, 90.0, 12.0, 0.25, 10.0, 80.0, 0.0, 1.0, 0.0, 1.0};
// Positions in Values for the settings that the tests change. An unscoped enum lets them index the
// array without a cast.
enum : std::size_t {
  kRatio = 1,
  kKnee = 2,
  kHold = 6,
  kBlend = 9,
  kLowCut = 11,
  kHighCut = 12,
  kListen = 14,
  kMix = 15
};

// The base values are taken by copy, so changes made for one test do not reach another.
Values with(std::initializer_list<std::pair<std::size_t, double>> changes, Values v = kDefaults) {
  for (auto [i, x] : changes) v[i] = x;
  return v;
}

TEST(Expander, SteadyLevelUnderThresholdSettlesAtTheAttenuationLimit) {
  // A DC level of -60 dBFS with the sidechain filters off and a pure peak
  // detector: (3 - 1) x 20 = 40 dB, limited to 30.
  Expander ex(with({{kLowCut, 0.0}, {kBlend, 0.0}}), 0, 48000.0);
  stereo::StereoFrame out{};
  // Two seconds of constant level let the attenuation settle; only the last output is kept.
  for (int n = 0; n < 96000; ++n) out = ex.process(0.001f, 0.001f);
  EXPECT_NEAR(ex.attenuation_db().first, 30.0f, 1e-3f);
  EXPECT_NEAR(ex.attenuation_db().second, 30.0f, 1e-3f);
  // 30 dB down is a factor of 10^-1.5, about 0.032.
  EXPECT_NEAR(out.left, 0.001f * std::pow(10.0f, -1.5f), 1e-7f);
}

TEST(Expander, RatioOneNeverAttenuates) {
  // From -120 dBFS to well over the -40 threshold: at ratio 1 the factor (ratio - 1) is 0, so the
  // distance from the threshold does not matter.
  for (const float level : {1e-6f, 1e-4f, 0.01f, 0.5f}) {
    Expander ex(with({{kRatio, 1.0}}), 0, 48000.0);
    const std::vector<float> x = test_signals::uniform_noise(4800, 4, level);
    for (std::size_t n = 0; n < x.size(); ++n) {
      const auto out = ex.process(x[n], -x[n]);
      ASSERT_EQ(out.left, x[n]) << level << " " << n;
      ASSERT_EQ(out.right, -x[n]);
    }
    EXPECT_EQ(ex.attenuation_db().first, 0.0f);
  }
}

TEST(Expander, LookAheadDelaysByTheModesFrameCountAtEveryRate) {
  // Counted in frames, not in time, so the same values hold at all three rates.
  const std::size_t lengths[] = {0, 96, 240, 480};
  for (std::uint8_t mode = 0; mode < 4; ++mode) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
      Expander ex(with({{kRatio, 1.0}}), mode, rate);
      EXPECT_EQ(ex.latency(), lengths[mode]);
      // The detector hears the input before the delayed output does, so the hold is lengthened by
      // the look-ahead. In mode 1 at 48 kHz: 1200 + 96 = 1296 frames.
      EXPECT_EQ(ex.gain_settings().hold_length, static_cast<std::uint64_t>(std::round(0.025 * rate)) + lengths[mode]);
      const std::vector<float> x = test_signals::uniform_noise(1200, 5, 0.5f);
      for (std::size_t n = 0; n < x.size(); ++n) {
        // The delay line starts empty, so the first frames out are silence.
        const float expected = n >= lengths[mode] ? x[n - lengths[mode]] : 0.0f;
        ASSERT_EQ(ex.process(x[n], x[n]).left, expected) << int(mode) << " " << rate << " " << n;
      }
    }
  }
  // A mode beyond the last one gets the longest look-ahead.
  EXPECT_EQ(lookahead_length(9), 480u);
}

TEST(Expander, ListenOutputsTheDelayedFilteredSidechain) {
  const Values v = with({{kListen, 1.0}, {kLowCut, 200.0}, {kHighCut, 2000.0}});
  Expander ex(v, 1, 48000.0);
  // A separate filter pair with the same cuts, fed the same samples, supplies the expected
  // sidechain.
  filters::CutFilterPair reference = filters::cut_filter_pair_new(48000.0);
  filters::cut_filter_pair_set(reference, false, 200.0, 2000.0);
  const std::vector<float> x = test_signals::uniform_noise(2000, 6, 0.5f);
  std::vector<float> filtered;
  for (std::size_t n = 0; n < x.size(); ++n) {
    double l = x[n], r = 0.5 * x[n];
    filters::cut_filter_pair_process_both(reference, l, r);
    filtered.push_back(static_cast<float>(l));
    const auto out = ex.process(x[n], 0.5f * x[n]);
    // The sidechain passes through the same 96-frame delay as the audio, so it is compared with
    // the value filtered 96 frames earlier.
    ASSERT_EQ(out.left, n >= 96 ? filtered[n - 96] : 0.0f) << n;
  }
}

TEST(ExpanderGainStep, HysteresisAndHoldKeepTheGateOpenUntilTheHoldRunsOut) {
  ExpanderGainSettings g;
  g.threshold_db = -40.0;
  // The open gate closes only under -40 - 6 = -46 dB, so -44 keeps it open.
  g.hysteresis_db = 6.0;
  g.ratio = 2.0;
  g.knee_db = 0.0;
  g.max_attenuation_db = 60.0;
  g.hold_length = 3;
  ExpanderGainState s;
  // (level, open after, countdown after, attenuation target after)
  struct Step {
    double level;
    int open;
    std::uint64_t countdown;
    double target;
  };
  const Step steps[] = {
      {-30.0, 1, 3, 0.0},                                           // over the threshold: open
      {-44.0, 1, 3, 0.0},                                           // between threshold and close: stays open
      {-50.0, 1, 2, 0.0},                                           // under close: hold
      {-50.0, 1, 1, 0.0}, {-50.0, 1, 0, 0.0}, {-50.0, 0, 0, 10.0},  // hold over: closes, (2 - 1) x (-40 + 50)
      {-44.0, 0, 0, 4.0},                                           // closed: the threshold is the reference again
  };
  // One state runs through all the rows, so their order matters: the same -44 gives 0 while open
  // and 4 once closed.
  for (const Step& st : steps) {
    expander_gain_step(s, g, st.level);
    EXPECT_EQ(s.open, st.open) << st.level;
    EXPECT_EQ(s.countdown, st.countdown) << st.level;
    EXPECT_DOUBLE_EQ(s.target_db, st.target) << st.level;
  }
}

TEST(ExpanderGainStep, KneeRoundsTheCornerAndRatiosScaleTheDepth) {
  struct Case {
    double ratio, knee, level, target;
  };
  // Threshold -40, closed gate; d = -40 - level.
  for (const Case c : {Case{3.0, 6.0, -41.0, 2.0 * 16.0 / 12.0}, Case{3.0, 6.0, -37.0, 0.0},
                       Case{3.0, 6.0, -50.0, 20.0}, Case{5.0, 0.0, -45.0, 20.0}, Case{20.0, 0.0, -90.0, 30.0}}) {
    ExpanderGainSettings g;
    g.ratio = c.ratio;
    g.knee_db = c.knee;
    // A new state for each case starts closed, so the threshold applies without hysteresis.
    ExpanderGainState s;
    expander_gain_step(s, g, c.level);
    EXPECT_NEAR(s.target_db, c.target, 1e-12) << c.ratio << " " << c.level;
  }
}

TEST(Expander, ResetAndProcessingAreRealTimeSafeAndResetRestartsClean) {
  const std::vector<float> x = test_signals::uniform_noise(3000, 7, 0.3f);
  // Mode 2 has 240 frames of delay, so old audio left in the line would show in the comparison.
  Expander fresh(kDefaults, 2, 48000.0);
  Expander used(kDefaults, 2, 48000.0);
  test_support::AllocGuard guard;
  for (float v : x) used.process(v, 0.5f * v);
  // Changing the settings and restoring them runs set_params under the allocation guard, yet
  // leaves both instances with equal settings.
  used.set_params(with({{kKnee, 12.0}}));
  used.set_params(kDefaults);
  used.reset();
  EXPECT_EQ(guard.total(), 0u);
  for (std::size_t n = 0; n < x.size(); ++n) {
    const auto a = fresh.process(x[n], -x[n]);
    const auto b = used.process(x[n], -x[n]);
    ASSERT_EQ(a.left, b.left) << n;
    ASSERT_EQ(a.right, b.right) << n;
  }
}

TEST(Expander, NonFiniteInputDoesNotReachTheDetectors) {
  Expander ex(kDefaults, 0, 48000.0);
  ex.process(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
  for (int n = 0; n < 1000; ++n) {
    const auto out = ex.process(0.1f, 0.1f);
    // A NaN that entered a recursive detector or filter would stay there, so the frames after the
    // bad one are the real check.
    ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << n;
  }
  EXPECT_TRUE(std::isfinite(ex.attenuation_db().first));
}

}  // namespace
}  // namespace fx_core::gate

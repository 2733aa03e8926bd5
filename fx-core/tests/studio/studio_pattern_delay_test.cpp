/*
 * Exercises a tempo-synced multi-tap delay mainly by sending in one impulse and finding where and
 * how loud it comes back. Most tests start from a parameter set with a single audible tap and
 * everything else neutral, then switch on the one feature under test. Parameter changes are handed
 * over with set_params but take effect inside later process calls, so those tests keep feeding
 * silence and watch the internal state. The rest covers the base-time and clipper functions,
 * bit-exact bypass and replay after reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/studio/pattern_delay.hpp"
#include "fx-core/tests/studio/studio_test_util.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

// Index of a tap's field in the flat parameter array: field 0 is the time factor, 1 the level and
// 2 the pan.
std::size_t tap(std::size_t k, std::size_t field) { return kPdFirstTap + k * kPdTapStride + field; }

// One tap (C unless told otherwise) at level 1, centred; no feedback, cuts,
// ducking or trim; fully wet.
std::array<double, kPatternDelayParamCount> single_tap(std::size_t k = 2) {
  auto v = pattern_delay_defaults();
  for (std::size_t t = 0; t < kPatternTapCount; ++t) v[tap(t, 1)] = 0.0;
  v[tap(k, 1)] = 1.0;
  v[tap(k, 2)] = 0.0;
  v[kPdFeedback] = 0.0;
  v[kPdWetLowCutHz] = 0.0;
  v[kPdWetHighCutHz] = 0.0;
  v[kPdDuckDepthDb] = 0.0;
  v[kPdWetTrimDb] = 0.0;
  v[kPdWidth] = 1.0;
  v[kPdDryWet] = 1.0;
  return v;
}

PatternDelay make(const std::array<double, kPatternDelayParamCount>& v, double rate = 48000.0) {
  return PatternDelay(*pattern_delay_layout(rate), v);
}

// Frame index and value of the first non-zero output sample (left, right).
struct Hit {
  // SIZE_MAX means that no non-zero sample was seen.
  std::size_t frame = SIZE_MAX;
  float left = 0.0f, right = 0.0f;
};

// The impulse goes in on frame 0 and silence follows, so the hit's frame index is the delay in
// frames. The delay must be fresh or reset, or older echoes could be found first.
Hit first_hit(PatternDelay& d, std::size_t frames, double bpm, float in_l = 1.0f, float in_r = 1.0f) {
  Hit h;
  for (std::size_t i = 0; i < frames; ++i) {
    const stereo::StereoFrame o = d.process(i == 0 ? in_l : 0.0f, i == 0 ? in_r : 0.0f, bpm);
    if (h.frame == SIZE_MAX && (o.left != 0.0f || o.right != 0.0f)) h = {i, o.left, o.right};
  }
  return h;
}

TEST(StudioPatternDelay, BaseTimeFollowsTheDivisionAndTempo) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double base_ms, division, bpm, want_ms;
  };
  // Division 0 uses the base time in ms, and other values pick a note length: at 120 BPM a beat
  // lasts 500 ms. A tempo of zero, NaN or below zero reads as 120, and a NaN base as 360 ms.
  // Division 7.4 rounds to 7, a quarter beat, so 240 BPM gives 62.5 ms. Results stay within 20 to
  // 1500 ms: one beat at 20 BPM would be 3000 ms and yields 1500.
  const Case cases[] = {
      {360.0, 0.0, 120.0, 360.0},        {360.0, 1.0, 120.0, 500.0}, {360.0, 1.0, 0.0, 500.0},
      {360.0, 1.0, nan, 500.0},          {360.0, 1.0, -90.0, 500.0}, {360.0, 7.0, 240.0, 62.5},
      {360.0, 3.0, 120.0, 1000.0 / 3.0}, {360.0, 2.0, 60.0, 750.0},  {360.0, 1.0, 20.0, 1500.0},
      {5.0, 0.0, 120.0, 20.0},           {nan, 0.0, 120.0, 360.0},   {360.0, 7.4, 240.0, 62.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(pattern_delay_base_ms(c.base_ms, c.division, c.bpm), c.want_ms)
        << c.base_ms << " " << c.division << " " << c.bpm;
  }
}

TEST(StudioPatternDelay, TapsLandOnTheirFramesWithTheirLevelAndPan) {
  {  // tap C, factor 1, at the 360 ms base
    PatternDelay d = make(single_tap());
    const Hit h = first_hit(d, 20000, 120.0);
    EXPECT_EQ(h.frame, 17280u);
    // Exact equality holds because a centred tap at level 1 applies no gain.
    EXPECT_EQ(h.left, 1.0f);
    EXPECT_EQ(h.right, 1.0f);
  }
  {  // "1/16" at 240 BPM is 62.5 ms; tap A at factor 0.125 lies at 7.8125 ms = 375 frames
    auto v = single_tap(0);
    v[kPdDivision] = 7.0;
    v[tap(0, 0)] = 0.125;
    PatternDelay d = make(v);
    EXPECT_EQ(first_hit(d, 1000, 240.0).frame, 375u);
  }
  {  // pan -1 moves the mono sum to the left only
    auto v = single_tap(1);
    v[tap(1, 1)] = 0.5;
    v[tap(1, 2)] = -1.0;
    PatternDelay d = make(v);
    const Hit h = first_hit(d, 30000, 120.0, 1.0f, 0.25f);
    EXPECT_EQ(h.frame, 12960u);  // factor 0.75 of 360 ms
    // The sum 1.25 times 0.7071 times the level 0.5 gives about 0.442.
    EXPECT_FLOAT_EQ(h.left, (1.0f + 0.25f) * 0.70710677f * 0.5f);
    EXPECT_EQ(h.right, 0.0f);
  }
  {  // tap H reads 6000 ms back at the longest base
    auto v = single_tap(7);
    v[kPdBaseTimeMs] = 1500.0;
    // At 8 kHz the 6 s delay is just 48000 frames, which keeps the longest case cheap to run.
    PatternDelay d = make(v, 8000.0);
    EXPECT_EQ(first_hit(d, 48100, 120.0).frame, 48000u);
  }
}

TEST(StudioPatternDelay, SoftClipperIsContinuousAndLimitedToTwo) {
  struct Case {
    float x, want;
  };
  // Up to magnitude 1 the input passes unchanged, and above it the curve is 2 - 1/|x| with the
  // sign kept. Both give 1 at the joint, 3 maps to about 1.667, and huge values approach 2.
  const Case cases[] = {
      {0.5f, 0.5f},  {1.0f, 1.0f}, {-1.0f, -1.0f}, {3.0f, 2.0f - 1.0f / 3.0f}, {-3.0f, -(2.0f - 1.0f / 3.0f)},
      {1e30f, 2.0f}, {0.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(pattern_soft_clip(c.x), c.want) << c.x;
}

TEST(StudioPatternDelay, FeedbackRepeatsTheSelectedTapAndChangingItCrossfades) {
  auto v = single_tap(2);
  v[kPdFeedback] = 0.5;
  v[kPdFeedbackTap] = 2.0;
  v[kPdCrossfeed] = 0.0;
  v[kPdFeedbackLowCutHz] = 0.0;
  v[kPdFeedbackHighCutHz] = 0.0;
  PatternDelay d = make(v);
  std::vector<float> out(40000);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = d.process(i == 0 ? 1.0f : 0.0f, 0.0f, 120.0).left;
  EXPECT_EQ(out[17280], 1.0f);
  EXPECT_FLOAT_EQ(out[34560], 0.5f);  // the tap heard its own repeat

  v[kPdFeedbackTap] = 5.0;
  d.set_params(v);
  // The new tap selection is picked up by process, so one frame must run before the crossfade can
  // be observed.
  d.process(0.0f, 0.0f, 120.0);
  const auto& sel = d.feedback_selection();
  EXPECT_TRUE(sel.running());
  EXPECT_EQ(sel.previous, 2u);
  EXPECT_EQ(sel.current, 5u);
  // With the frame above this makes 1152 frames, or 24 ms at 48 kHz, the full length of the
  // crossfade.
  for (int i = 0; i < 1151; ++i) d.process(0.0f, 0.0f, 120.0);
  EXPECT_FALSE(d.feedback_selection().running());
}

TEST(StudioPatternDelay, WetFilterChangesWaitForTheDecimatedCheckThenGlide) {
  PatternDelay d = make(single_tap());
  d.process(0.0f, 0.0f, 120.0);  // the first check ran: both wet cuts off
  EXPECT_EQ(d.wet_stage().filters.high_cut.enable.target, 0.0);
  auto v = single_tap();
  v[kPdWetHighCutHz] = 5000.0;
  d.set_params(v);
  std::size_t frames = 0;
  // The bound of 100 frames ends the loop even if the target never moves, so the limits below fail
  // instead of the test hanging.
  while (d.wet_stage().filters.high_cut.enable.target == 0.0 && frames < 100) {
    d.process(0.0f, 0.0f, 120.0);
    ++frames;
  }
  // A count of at least one shows that set_params alone left the filter target untouched.
  EXPECT_GE(frames, 1u);
  EXPECT_LE(frames, 24u);                                          // floor(48000 / 2000)
  EXPECT_LT(d.wet_stage().filters.high_cut.enable.current, 0.01);  // gliding in, not jumped
}

TEST(StudioPatternDelay, DryWetZeroIsBitExactAndResetReplaysTheSameSound) {
  auto v = pattern_delay_defaults();
  v[kPdDryWet] = 0.0;
  PatternDelay dry = make(v);
  studio_test::expect_passes_bit_exact([&](float l, float r) { return dry.process(l, r, 120.0); }, 24000);
  const auto l = time_space_test::noise(24000, 1);
  const auto r = time_space_test::noise(24000, 2);
  PatternDelay d = make(pattern_delay_defaults());
  // Both buffers are sized here because the guarded loop may not allocate.
  std::vector<float> first(l.size()), again(l.size());
  EXPECT_REALTIME_SAFE(for (std::size_t i = 0; i < l.size(); ++i) first[i] = d.process(l[i], r[i], 120.0).right);
  EXPECT_REALTIME_SAFE(d.reset());
  for (std::size_t i = 0; i < l.size(); ++i) again[i] = d.process(l[i], r[i], 120.0).right;
  EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace fx_core::studio

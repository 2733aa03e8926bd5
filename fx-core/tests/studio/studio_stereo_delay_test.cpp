/*
 * Checks the stereo delay by feeding it impulses, constants and noise and comparing the output
 * with exact delays and closed-form levels. Most tests start from a stripped-down setting that
 * turns off everything except the echo, then switch on the one feature under test. The tempo is
 * passed with every processed frame, so a new delay takes effect during processing and not when
 * parameters are set. Crossfade 0 belongs to the left side and crossfade 1 to the right, with
 * their delays given in samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx-core/studio/stereo_delay.hpp"
#include "fx-core/tests/studio/studio_test_util.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr double kRate = 48000.0;

// With no feedback, modulation or ducking, a fully wet mix and width 1, the output is just the
// delayed input. Tests can then compare samples exactly.
std::array<double, kStereoDelayParamCount> clean_echo() {
  auto v = stereo_delay_defaults();
  v[kSdFeedback] = 0.0;
  v[kSdDryWet] = 1.0;
  v[kSdWidth] = 1.0;
  v[kSdModDepthMs] = 0.0;
  v[kSdDuckDepthDb] = 0.0;
  return v;
}

StereoDelay make(const std::array<double, kStereoDelayParamCount>& v, double rate = kRate) {
  // Dereferences the layout without a check, so the rate must be one for which a layout exists.
  return StereoDelay(*stereo_delay_layout(rate), v);
}

TEST(StudioStereoDelay, LayoutHoldsTwoSecondsAndTheDeepestModulation) {
  const auto layout = stereo_delay_layout(48000.0);
  ASSERT_TRUE(layout.has_value());
  ASSERT_EQ(layout->lengths.size(), 2u);
  // 96000 frames hold two seconds, and the other 288 are 6 ms of room for modulation at 48 kHz.
  EXPECT_EQ(layout->lengths[0], 96288u + 3u);
  EXPECT_EQ(layout->storage().allocations, 2u);
  // A rate that is too low is raised to 8000 Hz instead of being refused.
  EXPECT_EQ(stereo_delay_layout(1.0)->sample_rate, 8000.0);
}

TEST(StudioStereoDelay, AnImpulseComesOutOnceExactlyOnTheDelayFrame) {
  // The impulse enters on the left alone, so the silent right output also shows that nothing
  // crosses over without feedback.
  StereoDelay d = make(clean_echo());
  std::vector<float> out_l(20000), out_r(20000);
  for (std::size_t i = 0; i < out_l.size(); ++i) {
    const stereo::StereoFrame o = d.process(i == 0 ? 1.0f : 0.0f, 0.0f, 120.0);
    out_l[i] = o.left;
    out_r[i] = o.right;
  }
  for (std::size_t i = 0; i < out_l.size(); ++i) {
    ASSERT_EQ(out_l[i], i == 16320 ? 1.0f : 0.0f) << i;  // 340 ms at 48 kHz
    ASSERT_EQ(out_r[i], 0.0f) << i;
  }
}

TEST(StudioStereoDelay, BeatTimesFollowTheTempoWithinTheLineLimits) {
  struct Case {
    double delay_ms, beats, bpm, want_ms;
  };
  // Zero beats selects the time in ms; otherwise the time is beats * 60000 / bpm, held between 1
  // and 2000 ms. Four beats at 60 bpm would be 4000 ms and are cut to 2000, a tempo of 0 also ends
  // at the upper limit, and a quarter beat at 60000 bpm gives 0.25 ms and is raised to 1.
  const Case cases[] = {
      {340.0, 0.0, 120.0, 340.0}, {340.0, 1.0, 120.0, 500.0},  {340.0, 4.0, 60.0, 2000.0},
      {340.0, 1.0, 0.0, 2000.0},  {340.0, 0.25, 60000.0, 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(stereo_delay_time_ms(c.delay_ms, c.beats, c.bpm), c.want_ms);
  // The right side's beats drive the right delay in the processor.
  auto v = clean_echo();
  v[kSdRightBeats] = 1.0;
  StereoDelay d = make(v);
  // One frame has to run before the delays can be read, because the tempo arrives with it. One
  // beat at 120 bpm is 500 ms, or 24000 samples, while the left side keeps its 340 ms.
  d.process(0.0f, 0.0f, 120.0);
  EXPECT_DOUBLE_EQ(d.crossfade(1).current, 24000.0);
  EXPECT_DOUBLE_EQ(d.crossfade(0).current, 16320.0);
}

TEST(StudioStereoDelay, DelayChangesCrossfadeOver24MsAndLaterRequestsWait) {
  auto v = clean_echo();
  StereoDelay d = make(v);
  EXPECT_EQ(d.crossfade_length(), 1152u);
  // This frame settles the line on 340 ms, so the next change has a delay to fade from.
  d.process(0.0f, 0.0f, 120.0);
  v[kSdLeftDelayMs] = 500.0;
  d.set_params(v);
  d.process(0.0f, 0.0f, 120.0);
  EXPECT_TRUE(d.crossfade(0).running());
  EXPECT_DOUBLE_EQ(d.crossfade(0).previous, 16320.0);
  EXPECT_DOUBLE_EQ(d.crossfade(0).current, 24000.0);
  EXPECT_FALSE(d.crossfade(1).running());
  v[kSdLeftDelayMs] = 600.0;
  d.set_params(v);
  // The crossfade's first frame has already run, so these bring it to 1151 of 1152. The next call
  // completes it, and the one after that starts the waiting change to 600 ms, or 28800 samples.
  for (int i = 0; i < 1150; ++i) d.process(0.0f, 0.0f, 120.0);
  EXPECT_DOUBLE_EQ(d.crossfade(0).current, 24000.0);  // still the first crossfade
  d.process(0.0f, 0.0f, 120.0);
  EXPECT_FALSE(d.crossfade(0).running());
  d.process(0.0f, 0.0f, 120.0);
  EXPECT_DOUBLE_EQ(d.crossfade(0).previous, 24000.0);
  EXPECT_DOUBLE_EQ(d.crossfade(0).current, 28800.0);

  // The echo blends with a smoothstep: a constant written into the line
  // reads back the same at both delays, so a line holding a ramp shows the
  // weight. Here the old delay sees 1 and the new one 0.
  auto w = clean_echo();
  w[kSdLeftDelayMs] = 10.0;
  StereoDelay e = make(w, kRate);
  for (int i = 0; i < 480; ++i) e.process(0.0f, 0.0f, 120.0);
  for (int i = 0; i < 480; ++i) e.process(1.0f, 0.0f, 120.0);  // the last 10 ms are 1, older ones 0
  w[kSdLeftDelayMs] = 20.0;
  e.set_params(w);
  const std::size_t n = e.crossfade_length();
  // Each pass checks one frame and then runs 95 more, so the loop index stays equal to the
  // crossfade position. At 288 of 1152 the position is 0.25, the weight 2.5 * 0.0625 = 0.156 and
  // the output 0.844. From frame 480 on both reads are 1, and the output must stay at 1 whatever
  // the weight.
  for (std::size_t i = 0; i < n; i += 96) {
    // Keep writing 1: the 10 ms read stays 1, the 20 ms read moves from 0 to 1 after 480 frames.
    const float out = e.process(1.0f, 0.0f, 120.0).left;
    const float p = static_cast<float>(i) / static_cast<float>(n);
    const float weight = (3.0f - 2.0f * p) * p * p;
    const float new_read = i < 480 ? 0.0f : 1.0f;
    ASSERT_NEAR(out, 1.0f + (new_read - 1.0f) * weight, 1e-6f) << i;
    for (int k = 0; k < 95; ++k) e.process(1.0f, 0.0f, 120.0);
  }
}

TEST(StudioStereoDelay, DuckingLowersTheEchoesByItsDepth) {
  auto v = clean_echo();
  // With 1 ms delays and a constant input of 1 the echo itself soon becomes 1, so the output
  // directly shows the ducking gain.
  v[kSdLeftDelayMs] = 1.0;
  v[kSdRightDelayMs] = 1.0;
  v[kSdDuckDepthDb] = 30.0;
  StereoDelay d = make(v);
  for (int i = 0; i < 144; ++i) d.process(1.0f, 1.0f, 120.0);  // 3 ms
  // The attack has a time constant of 3 ms, which brings the envelope to about 0.632 here. The 100
  // ms that follow let it settle fully before the depth is measured.
  EXPECT_NEAR(d.ducking_envelope(), 1.0 - std::exp(-1.0), 2e-3);
  float out = 0.0f;
  for (int i = 0; i < 4800; ++i) out = d.process(1.0f, 1.0f, 120.0).left;
  EXPECT_NEAR(20.0 * std::log10(out), -30.0, 0.01);
  // Recovery: 250 ms after the input stops the envelope is down to 1/e.
  for (int i = 0; i < 12000; ++i) d.process(0.0f, 0.0f, 120.0);
  EXPECT_NEAR(d.ducking_envelope(), std::exp(-1.0), 2e-3);
}

TEST(StudioStereoDelay, FeedbackLowCutZeroLetsDcRecirculate) {
  const auto settle = [](double low_cut_hz) {
    auto v = clean_echo();
    v[kSdLeftDelayMs] = 1.0;
    v[kSdRightDelayMs] = 1.0;
    v[kSdFeedback] = 0.5;
    v[kSdCrossfeed] = 0.0;
    v[kSdLowCutHz] = low_cut_hz;
    StereoDelay d = make(v);
    float out = 0.0f;
    // One second is about 1000 trips round the 1 ms loop, enough for the feedback sum to settle.
    for (int i = 0; i < 48000; ++i) out = d.process(0.1f, 0.1f, 120.0).left;
    return out;
  };
  EXPECT_NEAR(settle(0.0), 0.2f, 1e-4f);   // 0.1 / (1 - 0.5)
  EXPECT_NEAR(settle(95.0), 0.1f, 1e-4f);  // the low cut keeps DC out of the loop
}

TEST(StudioStereoDelay, DryWetZeroIsBitExactAndWidthZeroIsMono) {
  auto v = stereo_delay_defaults();
  v[kSdDryWet] = 0.0;
  StereoDelay d = make(v);
  // The default settings stay active behind the dry mix, so this also shows that the wet path adds
  // nothing at all to the output.
  studio_test::expect_passes_bit_exact([&](float l, float r) { return d.process(l, r, 120.0); }, 24000);
  const auto l = time_space_test::noise(24000, 1);
  const auto r = time_space_test::noise(24000, 2);
  v = stereo_delay_defaults();
  v[kSdDryWet] = 1.0;
  v[kSdWidth] = 0.0;
  StereoDelay mono = make(v);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const stereo::StereoFrame o = mono.process(l[i], r[i], 120.0);
    // Left and right get different noise, so exact equality means both outputs carry one shared
    // signal.
    ASSERT_EQ(o.left, o.right);
  }
}

TEST(StudioStereoDelay, ResetJumpsToTheDelaysAndReplaysTheSameSound) {
  auto v = stereo_delay_defaults();
  StereoDelay d = make(v);
  const auto in = time_space_test::noise(30000, 7);
  std::vector<float> first(in.size()), again(in.size());
  EXPECT_REALTIME_SAFE(for (std::size_t i = 0; i < in.size(); ++i) first[i] = d.process(in[i], -in[i], 120.0).left);
  v[kSdLeftDelayMs] = 900.0;
  EXPECT_REALTIME_SAFE(d.set_params(v));
  EXPECT_REALTIME_SAFE(d.reset());
  d.process(0.0f, 0.0f, 120.0);
  EXPECT_FALSE(d.crossfade(0).running());
  // 900 ms is 43200 samples. The reset goes straight to the requested delay, where a parameter
  // change alone would have started a crossfade.
  EXPECT_DOUBLE_EQ(d.crossfade(0).current, 43200.0);
  d.set_params(stereo_delay_defaults());
  // Without this reset the replay would begin with a crossfade from 900 ms and with old echoes in
  // the lines, and the exact comparison would fail.
  d.reset();
  for (std::size_t i = 0; i < in.size(); ++i) again[i] = d.process(in[i], -in[i], 120.0).left;
  EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace fx_core::studio

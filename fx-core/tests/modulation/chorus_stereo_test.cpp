/*
 * Checks the stereo chorus and the stage that blends it with a separate dry pair. Most audio tests
 * freeze the voices with still, so that delays fall on whole samples and outputs can be compared
 * exactly with shifted input. Two rules recur: a new tempo or stage mix jumps before the first
 * frame and glides once frames have run, and a reset restores the starting state. The run helper
 * feeds one frame at a time because the chorus has no block call here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/modulation/chorus_stage.hpp"
#include "fx-core/modulation/stereo_chorus.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::modulation {
namespace {

using time_space_test::noise;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A chorus whose voices sit still (no excursion) at exact sample delays, with
// the wet filters off and the output fully wet.
StereoChorusSettings still(std::uint8_t voices, double base_ms, double spread_ms = 0.0) {
  StereoChorusSettings s;
  s.voices = voices;
  s.base_delay_ms = base_ms;
  s.tap_spread_ms = spread_ms;
  s.excursion_ms = 0.0;
  s.wet_low_cut_hz = 0.0;
  s.wet_high_cut_hz = 0.0;
  s.mix = 1.0;
  return s;
}

std::vector<stereo::StereoFrame> run(StereoChorus& c, const std::vector<float>& l, const std::vector<float>& r,
                                     bool active = true) {
  std::vector<stereo::StereoFrame> out;
  // The right channel is indexed by the left one's length, so r must be at least as long as l.
  for (std::size_t i = 0; i < l.size(); ++i) out.push_back(c.process(active, l[i], r[i]));
  return out;
}

TEST(StereoChorusSettings, sanitising_fills_defaults_then_clamps) {
  StereoChorusSettings in;
  in.rate_hz = kNaN;
  in.cycle_beats = 40;
  in.base_delay_ms = 1;
  in.excursion_ms = kNaN;
  in.tap_spread_ms = 30;
  in.right_phase_deg = -5;
  in.wet_high_cut_hz = 1e9;
  in.wet_gain_db = -40;
  // Infinity counts as missing, not as large, so the result is the default 0.36 and not the upper
  // limit.
  in.mix = std::numeric_limits<double>::infinity();
  in.voices = 0;
  const StereoChorusSettings out = sanitize_stereo_chorus_settings(in);
  EXPECT_EQ(out.rate_hz, 0.65);
  EXPECT_EQ(out.cycle_beats, 16.0);
  EXPECT_EQ(out.base_delay_ms, 2.0);
  EXPECT_EQ(out.excursion_ms, 3.2);
  EXPECT_EQ(out.tap_spread_ms, 18.0);
  EXPECT_EQ(out.right_phase_deg, 0.0);
  EXPECT_EQ(out.wet_high_cut_hz, 20000.0);
  EXPECT_EQ(out.wet_gain_db, -18.0);
  EXPECT_EQ(out.mix, 0.36);
  EXPECT_EQ(out.voices, 1);
  in.voices = 9;
  EXPECT_EQ(sanitize_stereo_chorus_settings(in).voices, 4);
}

TEST(StereoChorus, layout_is_a_pair_of_78_ms_lines) {
  // 78 ms at 48 kHz is 3744 samples, and 3 more make 3747 per channel.
  EXPECT_EQ(stereo_chorus_layout(48000.0)->lengths, (std::vector<std::uint64_t>{3747, 3747}));
  EXPECT_EQ(stereo_chorus_layout(kNaN)->sample_rate, 48000.0);
  EXPECT_EQ(stereo_chorus_layout(1000.0)->sample_rate, 8000.0);
}

TEST(StereoChorus, tempo_sync_sets_the_lfo_rate_within_limits) {
  struct Case {
    double beats, bpm, hz;
  };
  for (const Case c :
       {Case{4, 120, 0.5}, Case{16, 60, 0.0625}, Case{1, 2000, 12}, Case{16, 1, 0.02}, Case{0, 90, 0.65}}) {
    StereoChorusSettings s;
    s.cycle_beats = c.beats;
    StereoChorus chorus = stereo_chorus_new(48000.0, s);
    chorus.set_tempo(c.bpm);
    EXPECT_NEAR(chorus.lfo_rate_target_hz(), c.hz, 1e-12) << c.beats << " beats at " << c.bpm;
    EXPECT_NEAR(chorus.lfo_rate_hz(), c.hz, 1e-12) << "jumps before the first frame";
  }
  StereoChorusSettings s;
  s.cycle_beats = 4;
  StereoChorus chorus = stereo_chorus_new(48000.0, s);
  // No tempo has been set on this chorus, so a rejected value must leave the initial 120 BPM: 120
  // / 60 / 4 = 0.5 Hz.
  for (const double bad : {0.0, -10.0, kNaN}) {
    chorus.set_tempo(bad);
    EXPECT_NEAR(chorus.lfo_rate_target_hz(), 0.5, 1e-12) << bad;  // 120 BPM kept
  }
}

TEST(StereoChorus, still_voices_are_exact_taps_normalised_by_their_gains) {
  std::vector<float> impulse(1000, 0.0f);
  impulse[0] = 1.0f;
  {
    StereoChorus one = stereo_chorus_new(48000.0, still(1, 10.0, 7.0));
    const auto out = run(one, impulse, impulse);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // 10 ms is 480 samples. The 7 ms spread has no effect with a single voice, and the gain
      // normalises to exactly 1.
      const float expected = i == 480 ? 1.0f : 0.0f;
      ASSERT_EQ(out[i].left, expected) << i;
      ASSERT_EQ(out[i].right, expected) << i;
    }
  }
  {
    // Voice 1 adds the full tap spread: 480 + 336 samples.
    StereoChorus two = stereo_chorus_new(48000.0, still(2, 10.0, 7.0));
    const auto out = run(two, impulse, impulse);
    // Two voices share the output, so each tap carries half of the impulse.
    EXPECT_FLOAT_EQ(out[480].left, 0.5f);
    EXPECT_FLOAT_EQ(out[816].right, 0.5f);
  }
}

TEST(StereoChorus, dry_wet_zero_passes_the_input_but_keeps_writing_the_lines) {
  StereoChorusSettings s = still(3, 10.0);
  s.mix = 0.0;
  StereoChorus chorus = stereo_chorus_new(48000.0, s);
  // 400 frames are fewer than the 480-sample delay, so none of this noise has come out of the
  // lines when the mix is raised.
  const auto l = noise(400, 1), r = noise(400, 2);
  const auto out = run(chorus, l, r);
  for (std::size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(out[i].left, l[i]);
    ASSERT_EQ(out[i].right, r[i]);
  }
  // Inactive (the stage's mix at 0) passes the input too.
  EXPECT_EQ(chorus.process(false, 0.25f, -0.5f), (stereo::StereoFrame{0.25f, -0.5f}));
  // Once wet, the earlier input is already in the lines.
  s.mix = 1.0;
  chorus.set_params(s);
  const std::vector<float> silence(100, 0.0f);
  const auto wet = run(chorus, silence, silence);
  // About 500 frames have run by now, so the last one reads noise from near frame 20, which was
  // written while the mix was 0.
  EXPECT_NE(wet.back().left, 0.0f);
}

TEST(StereoChorus, base_delay_change_crossfades_over_24_ms) {
  StereoChorus chorus = stereo_chorus_new(48000.0, still(1, 10.0));
  const auto in = noise(6000, 3);
  std::vector<float> out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (i == 2000) chorus.set_params(still(1, 20.0));
    out.push_back(chorus.process(true, in[i], in[i]).left);
  }
  // Checking starts at 1000, well after the first 480 output frames, which have no input to
  // repeat.
  for (std::size_t i = 1000; i < 2001; ++i) ASSERT_EQ(out[i], in[i - 480]) << i;  // first frame still old
  bool blended = false;
  for (std::size_t i = 2001; i < 2000 + 1152; ++i)
    blended = blended || (out[i] != in[i - 480] && out[i] != in[i - 960]);
  EXPECT_TRUE(blended);
  // 24 ms is 1152 frames, after which only the 20 ms tap at 960 samples may remain.
  for (std::size_t i = 2000 + 1152; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - 960]) << i;
}

TEST(StereoChorus, reset_matches_a_fresh_chorus) {
  StereoChorusSettings s;
  s.voices = 4;
  // Four voices and a mixed LFO shape make leftover phase or line content visible in the
  // comparison.
  s.sine_triangle = 0.4;
  StereoChorus used = stereo_chorus_new(44100.0, s), fresh = stereo_chorus_new(44100.0, s);
  run(used, noise(3000, 4), noise(3000, 5));
  used.reset();
  const auto l = noise(3000, 6), r = noise(3000, 7);
  EXPECT_EQ(run(used, l, r), run(fresh, l, r));
}

TEST(ChorusStage, stage_mix_selects_dry_chorus_or_a_glide_between) {
  const auto l = noise(2000, 8), r = noise(2000, 9);
  ChorusStage dry(48000.0f);
  // The last two arguments are the dry pair. They are swapped against the chorus input, so
  // returning the wrong pair would fail.
  for (std::size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(dry.process_frame(l[i], r[i], r[i], l[i]), (stereo::StereoFrame{r[i], l[i]})) << i;
  }

  ChorusStage full(48000.0f);
  full.set_mix_target(1.0);
  EXPECT_EQ(full.mix(), 1.0);  // jumps before the first frame
  StereoChorus reference = stereo_chorus_new(48000.0, {});
  for (std::size_t i = 0; i < l.size(); ++i) {
    // With a silent dry pair, the output must be the chorus alone, bit for bit.
    ASSERT_EQ(full.process_frame(l[i], r[i], 0.0f, 0.0f), reference.process(true, l[i], r[i])) << i;
  }

  // After running, a new target glides over 12 ms.
  dry.set_mix_target(1.0);
  dry.process_frame(0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_GT(dry.mix(), 0.0);
  // 12 ms is 576 frames, so an even ramp would move the mix by about 0.0017 in one frame.
  EXPECT_LT(dry.mix(), 0.01);
  dry.reset();
  // The reset completes the glide at the target of 1.0 rather than returning to the initial mix of
  // 0.
  EXPECT_EQ(dry.mix(), 1.0);
  EXPECT_FALSE(dry.started());
}

TEST(StereoChorus, set_process_and_reset_do_not_allocate) {
  ChorusStage stage(48000.0f);
  const auto l = noise(1024, 10);
  float sink = 0.0f;
  StereoChorusSettings s;
  s.voices = 4;
  s.cycle_beats = 2;
  EXPECT_REALTIME_SAFE({
    stage.set_mix_target(0.5);
    stage.chorus().set_params(s);
    stage.chorus().set_tempo(133.0);
    for (float x : l) sink += stage.process_frame(x, -x, x, x).left;
    stage.reset();
  });
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::modulation

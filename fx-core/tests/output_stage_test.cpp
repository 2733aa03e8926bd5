/*
 * Tests the output stage, which runs either a live limiter without delay or a true-peak limiter
 * with a look-ahead, and reports meters for each block. Most tests follow one path: create a
 * stage, apply settings, send seeded noise through it in place, and compare the samples with a
 * saved copy of the input. Stage state carries over between calls, so the order of applying
 * settings and processing is itself under test, above all where the mode or switch changes while
 * frames are still in the look-ahead. Later tests look inside the stage to check what a settings
 * change derives and that processing allocates nothing.
 */
#include "fx-core/output/output_stage.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fx-core/tests/support/oversampled_peak.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace out = fx_core::output;
namespace dy = fx_core::dynamics;

namespace {

// Used as both the latency and a block length: in true-peak mode, input frame 0 leaves at output
// index kDelay.
constexpr int kDelay = out::kOutputLookaheadFrames;

out::PeakGuardSettings true_peak_mode() {
  out::PeakGuardSettings s;
  s.mode = out::PeakGuardMode::kTruePeak;
  return s;
}

// Both channels must have the same length, as the block loop takes its bounds from the left one
// alone.
struct Stereo {
  std::vector<float> left, right;
};

// A fixed seed repeats the same signal on each run. The channels draw from one generator in turn,
// so they differ from each other.
Stereo noise(std::size_t n, float amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-amplitude, amplitude);
  Stereo s{std::vector<float>(n), std::vector<float>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    s.left[i] = u(rng);
    s.right[i] = u(rng);
  }
  return s;
}

// Runs the signal through the stage in blocks of the given lengths (cycled),
// handing each block's meters to `sink`. Allocation-free itself.
template <class Sink>
void run_blocks(out::OutputStage& stage, Stereo& s, std::span<const std::size_t> lengths, bool bypass, Sink&& sink) {
  std::size_t pos = 0, k = 0;
  while (pos < s.left.size()) {
    // The last block is cut to what remains. The list must not be empty, because its size is the
    // divisor, and it needs a length above zero or the position would never advance.
    const std::size_t len = std::min(lengths[k++ % lengths.size()], s.left.size() - pos);
    sink(out::output_stage_process(stage, std::span(s.left).subspan(pos, len), std::span(s.right).subspan(pos, len),
                                   bypass));
    pos += len;
  }
}

// Collects the meters in a growing vector, which allocates; the allocation test therefore calls
// the loop above directly with its own sink.
std::vector<out::OutputMeters> process_in_blocks(out::OutputStage& stage, Stereo& s,
                                                 const std::vector<std::size_t>& lengths, bool bypass = false) {
  std::vector<out::OutputMeters> meters;
  run_blocks(stage, s, lengths, bypass, [&](const out::OutputMeters& m) { meters.push_back(m); });
  return meters;
}

TEST(OutputStage, live_mode_limits_to_the_default_ceiling) {
  // No settings are applied, so this shows that a new stage already limits in live mode.
  auto stage = out::output_stage_new(48000.0f);
  Stereo s{{0.5f, 1.0f, -0.2f}, {0.1f, -0.2f, 0.0f}};
  const auto m = out::output_stage_process(stage, s.left, s.right, false);
  // The frame ahead of the peak is untouched, as live mode has no look-ahead with which to lower
  // it early.
  EXPECT_EQ(s.left[0], 0.5f);
  EXPECT_EQ(s.left[1], 0.95f);
  EXPECT_FALSE(m.true_peak_valid);
  EXPECT_EQ(m.min_gain, 0.95f);
}

TEST(OutputStage, live_mode_off_or_bypassed_is_untouched) {
  // One flag covers two cases: switched off without bypass, then switched on with bypass. Noise of
  // up to 3 would be limited in either if the stage acted on it.
  for (bool switch_on : {false, true}) {
    auto stage = out::output_stage_new(48000.0f);
    out::output_stage_apply_settings(stage, switch_on, {}, 1.0f);
    Stereo s = noise(500, 3.0f, 1);
    const Stereo before = s;
    const auto m = out::output_stage_process(stage, s.left, s.right, /*bypass=*/switch_on);
    EXPECT_EQ(s.left, before.left);
    EXPECT_EQ(s.right, before.right);
    EXPECT_FALSE(m.true_peak_valid);
    EXPECT_EQ(m.min_gain, 1.0f);
  }
}

TEST(OutputStage, true_peak_mode_switched_off_is_an_exact_delay_with_metering) {
  auto stage = out::output_stage_new(48000.0f);
  out::output_stage_apply_settings(stage, false, true_peak_mode(), 1.0f);
  Stereo s = noise(2000, 2.0f, 2);
  const Stereo in = s;
  const auto meters = process_in_blocks(stage, s, {2000});
  // A separate meter gets the same delayed left channel as a reference. The stage may report more
  // because the right channel isn't part of that reference, hence the greater-or-equal check
  // below.
  auto meter = dy::true_peak_meter_new();
  float expected_peak = 0.0f;
  for (int i = 0; i < 2000; ++i) {
    const float want_l = i < kDelay ? 0.0f : in.left[i - kDelay];
    const float want_r = i < kDelay ? 0.0f : in.right[i - kDelay];
    ASSERT_EQ(s.left[i], want_l) << i;
    ASSERT_EQ(s.right[i], want_r) << i;
    expected_peak = std::max(expected_peak, dy::true_peak_meter_push(meter, want_l));
  }
  EXPECT_TRUE(meters[0].true_peak_valid);
  EXPECT_EQ(meters[0].min_gain, 1.0f);
  EXPECT_GE(meters[0].true_peak, expected_peak);
  // Thousands of samples spread up to 2 must come close to that bound, so a meter stuck at a low
  // value fails here.
  EXPECT_GT(meters[0].true_peak, 2.0f * 0.9f);

  std::vector<float> empty;
  // An empty block reports a peak of zero and unity gain instead of repeating the previous block's
  // readings.
  const auto m = out::output_stage_process(stage, empty, empty, false);
  EXPECT_TRUE(m.true_peak_valid);
  EXPECT_EQ(m.true_peak, 0.0f);
  EXPECT_EQ(m.min_gain, 1.0f);
}

TEST(OutputStage, true_peak_limiting_lets_no_inter_sample_over_through) {
  auto stage = out::output_stage_new(48000.0f);
  out::output_stage_apply_settings(stage, true, true_peak_mode(), 1.0f);
  // Full-scale noise driven 12 dB over the 0.95 ceiling, in odd blocks.
  Stereo s = noise(12000, 0.95f * 4.0f, 3);
  const auto meters = process_in_blocks(stage, s, {1, 96, 127, 1024});
  float min_gain = 1.0f, reported = 0.0f;
  for (const auto& m : meters) {
    // Meters cover one block each, so the extremes of the whole run have to be gathered across
    // them.
    min_gain = std::min(min_gain, m.min_gain);
    reported = std::max(reported, m.true_peak);
  }
  for (const auto* ch : {&s.left, &s.right}) {
    // Leaves out the initial silence, 200 frames of settling and the last 200 frames, where the
    // signal's abrupt ends would affect the interpolated peak.
    const double peak = test_signals::oversampled_peak(*ch, kDelay + 200, ch->size() - 200);
    // Tolerance: 0.05 dB over the ceiling.
    EXPECT_LE(20.0 * std::log10(peak / 0.95), 0.05);
  }
  // Guards against passing for the wrong reason: input this loud needs a gain below one half.
  EXPECT_LT(min_gain, 0.5f);
  // The factor 1.006 is about 0.05 dB, the same tolerance as for the independent measurement.
  EXPECT_LE(reported, 0.95f * 1.006f);
}

TEST(OutputStage, block_split_does_not_change_the_output) {
  for (const auto& settings : {out::PeakGuardSettings{}, true_peak_mode()}) {
    auto whole = out::output_stage_new(44100.0f);
    auto split = out::output_stage_new(44100.0f);
    out::output_stage_apply_settings(whole, true, settings, 1.0f);
    out::output_stage_apply_settings(split, true, settings, 1.0f);
    Stereo a = noise(4000, 2.5f, 4);
    Stereo b = a;
    process_in_blocks(whole, a, {4000});
    // The cycle mixes single frames, uneven sizes and large blocks, so state that was tied to
    // block boundaries would change the samples.
    process_in_blocks(split, b, {1, 96, 127, 1024});
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
  }
}

TEST(OutputStage, switching_to_true_peak_gives_silence_for_the_look_ahead) {
  auto stage = out::output_stage_new(48000.0f);
  Stereo warm = noise(1000, 1.0f, 5);
  // Runs in live mode first, so that stale audio would be there to leak into the look-ahead after
  // the switch.
  process_in_blocks(stage, warm, {256});
  out::output_stage_apply_settings(stage, true, true_peak_mode(), 1.0f);
  Stereo s = noise(kDelay + 10, 0.5f, 6);
  const Stereo in = s;
  process_in_blocks(stage, s, {100});
  for (int i = 0; i < kDelay; ++i) ASSERT_EQ(s.left[i], 0.0f) << i;
  EXPECT_EQ(s.left[kDelay], in.left[0]);  // quiet: passes at unity
}

TEST(OutputStage, switch_off_in_true_peak_mode_applies_to_frames_entering_afterwards) {
  auto stage = out::output_stage_new(48000.0f);
  out::output_stage_apply_settings(stage, true, true_peak_mode(), 1.0f);
  // Exactly one look-ahead of loud frames, so all of them are still inside when the switch is
  // turned off. The next call pushes them out, and the silent tail then pushes out the unlimited
  // ones.
  Stereo loud = noise(kDelay, 4.0f, 7);
  const Stereo loud_in = loud;
  process_in_blocks(stage, loud, {128});
  out::output_stage_apply_settings(stage, false, true_peak_mode(), 1.0f);
  Stereo more = noise(kDelay, 4.0f, 8);
  const Stereo more_in = more;
  Stereo tail{std::vector<float>(kDelay, 0.0f), std::vector<float>(kDelay, 0.0f)};
  const auto m1 = process_in_blocks(stage, more, {kDelay});
  // Frames that entered while limiting come out limited...
  float max_out = 0.0f;
  for (float v : more.left) max_out = std::max(max_out, std::fabs(v));
  EXPECT_LE(max_out, 0.95f);
  EXPECT_LT(m1[0].min_gain, 1.0f);
  // ...and those that entered after the switch come out as they went in.
  const auto m2 = process_in_blocks(stage, tail, {kDelay});
  EXPECT_EQ(tail.left, more_in.left);
  EXPECT_EQ(m2[0].min_gain, 1.0f);
}

TEST(OutputStage, settings_and_level) {
  auto stage = out::output_stage_new(48000.0f);
  // The level glides with a 15 ms time constant, 720 frames at this rate.
  EXPECT_EQ(stage.level_coef, 1.0f - std::exp(-1.0f / (0.015f * 48000.0f)));
  // Applying the applied settings again runs no update.
  stage.guard.release_coef = 0.5f;
  // The guard's coefficient was overwritten by hand with a value that deriving would replace. It
  // survives equal settings, while the new level target of 0.5 is still taken.
  out::output_stage_apply_settings(stage, true, {}, 0.5f);
  EXPECT_EQ(stage.guard.release_coef, 0.5f);
  out::PeakGuardSettings s;
  s.release_ms = 100.0f;
  out::output_stage_apply_settings(stage, true, s, std::nanf(""));
  EXPECT_NE(stage.guard.release_coef, 0.5f);
  EXPECT_EQ(stage.level_target, 0.5f);  // NaN level keeps the target
  std::vector<float> l(480, 1.0f), r(480, 1.0f);
  out::output_stage_apply_level(stage, l, r);
  // After 480 of 720 frames the gain has covered about 49 percent of the way from 1 to 0.5, which
  // leaves it near 0.757.
  EXPECT_NEAR(l.back(), 1.0f - 0.5f * (1.0f - std::exp(-480.0f / 720.0f)), 1e-4f);
  out::output_stage_reset(stage);
  // Reset ends the glide by jumping to the target, not back to unity.
  EXPECT_EQ(stage.level_current, 0.5f);
  // Sanitised settings: the limiter never sees an out-of-range ceiling; it
  // takes the settings as its mode is applied.
  s.ceiling_db = -40.0f;
  s.mode = out::PeakGuardMode::kTruePeak;
  out::output_stage_apply_settings(stage, true, s, 1.0f);
  EXPECT_EQ(stage.true_peak->limiter.settings.ceiling_db, -18.0f);
  EXPECT_EQ(stage.true_peak->limiter.settings.release_ms, 100.0f);
  s.release_ms = 200.0f;
  out::output_stage_apply_settings(stage, true, s, 1.0f);
  EXPECT_EQ(stage.true_peak->limiter.settings.release_ms, 200.0f);
}

// The guard's and the limiter's settings state, compared as bits.
std::vector<std::uint32_t> settings_state(const out::PeakGuard& g, const dy::StudioLimiter& l) {
  std::vector<std::uint32_t> bits;
  for (const float v :
       {g.ceiling, g.release_coef, g.slow_release_coef, g.adaptive, l.settings.input_trim_db, l.settings.ceiling_db,
        l.settings.release_ms, l.settings.hold_ms, l.settings.program_release, l.settings.transient_link,
        l.settings.release_link, l.settings.gain_contour, l.trim_target, l.ceiling_target}) {
    bits.push_back(std::bit_cast<std::uint32_t>(v));
  }
  bits.push_back(g.hold_samples);
  return bits;
}

// A settings change derives only what its changed fields change; the guard
// ends up as a guard made with the applied settings, and in the true-peak
// mode (the only one that runs it) the limiter as a limiter made with them.
TEST(OutputStage, changed_settings_derive_what_new_settings_derive) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each entry is applied on top of the one before it, so the order decides which fields change.
  // Moving an entry would change what its step tests.
  const out::PeakGuardSettings sequence[] = {
      {-6.0f, 60.0f, 0.0f, 0.0f},                               // ceiling alone
      {-6.0f, 250.0f, 0.0f, 0.0f},                              // release alone
      {-6.0f, 250.0f, 12.5f, 0.0f},                             // hold alone
      {-6.0f, 250.0f, 12.5f, 40.0f},                            // auto release alone
      {out::kPeakGuardDefaultCeilingDb, 5.0f, 100.0f, 100.0f},  // all at once
      {nan, inf, -inf, nan},                                    // defaults and bounds
      {-1.0f, 999.0f, -0.0f, -0.0f},                            // signed zeros with a change
      {-30.0f, 1e9f, 1e9f, -5.0f, out::PeakGuardMode::kTruePeak},
      {-2.5f, 61.0f, 3.0f, 7.0f, out::PeakGuardMode::kTruePeak},
      {-2.5f, 61.0f, 3.0f, 8.0f, out::PeakGuardMode::kLive},
      {-9.0f, 300.0f, 20.0f, 50.0f, out::PeakGuardMode::kLive},      // followed only by the guard
      {-9.0f, 300.0f, 20.0f, 50.0f, out::PeakGuardMode::kTruePeak},  // the limiter takes them
  };
  for (const float rate : {48000.0f, 44100.0f}) {
    auto stage = out::output_stage_new(rate);
    for (const auto& s : sequence) {
      out::output_stage_apply_settings(stage, true, s, 1.0f);
      // The reference objects are built from the settings the stage says it applied, not from the
      // raw entry, which may hold NaN or values out of range.
      const out::PeakGuardSettings& a = stage.applied;
      // The percentage becomes a fraction for the limiter, so 40 gives 0.4. The trim, both links
      // and the contour are fixed values that the guard's settings don't control.
      const dy::LimiterSettings limiter{0.0f, a.ceiling_db, a.release_ms, a.hold_ms, a.adaptive_percent / 100.0f,
                                        1.0f, 1.0f,         0.65f};
      const auto made = settings_state(out::peak_guard_new(a, rate), dy::studio_limiter_new(limiter, rate));
      const auto state = settings_state(stage.guard, stage.true_peak->limiter);
      // In live mode the limiter may still hold older settings, so only the guard's part can be
      // compared there.
      if (a.mode == out::PeakGuardMode::kTruePeak) {
        EXPECT_EQ(state, made) << s.ceiling_db << " at " << rate;
      } else {  // the guard's four fields and its hold
        EXPECT_EQ(std::vector(state.begin(), state.begin() + 4), std::vector(made.begin(), made.begin() + 4))
            << s.ceiling_db << " at " << rate;
        EXPECT_EQ(state.back(), made.back()) << s.ceiling_db << " at " << rate;
      }
    }
  }
}

TEST(OutputStage, hostile_input_recovers_silence_settles_and_nothing_allocates) {
  for (const auto& settings : {out::PeakGuardSettings{}, true_peak_mode()}) {
    auto stage = out::output_stage_new(48000.0f);
    Stereo s = noise(2048, 3.0f, 9);
    // The strides of 37 and 41 put the bad samples at shifting places within the 128-frame blocks
    // and seldom on the same frame in both channels.
    for (std::size_t i = 0; i < s.left.size(); i += 37) s.left[i] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 5; i < s.right.size(); i += 41) s.right[i] = std::numeric_limits<float>::infinity();
    Stereo silence{std::vector<float>(2048, 0.0f), std::vector<float>(2048, 0.0f)};
    out::OutputMeters last{};
    // The length lists, like the stage and signals, exist before the allocation count begins, so
    // that only the stage's own work is counted.
    const std::size_t burst_blocks[] = {128};
    const std::size_t tail_blocks[] = {1024};
    {
      test_support::AllocGuard guard;
      out::output_stage_apply_settings(stage, true, settings, 1.0f);
      run_blocks(stage, s, burst_blocks, false, [](const out::OutputMeters&) {});
      // Keeps the meters of the last block alone. The first 1024 silent frames flush the
      // look-ahead and the meter's history, so the second block must read exactly zero.
      run_blocks(stage, silence, tail_blocks, false, [&](const out::OutputMeters& m) { last = m; });
      out::output_stage_reset(stage);
      EXPECT_EQ(guard.total(), 0u);
    }
    if (settings.mode == out::PeakGuardMode::kTruePeak) {
      for (float v : s.left) ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(silence.left.back(), 0.0f);
    EXPECT_EQ(silence.right.back(), 0.0f);
    // Live mode reports no true peak, so there is nothing to check for it here.
    if (last.true_peak_valid) {
      EXPECT_EQ(last.true_peak, 0.0f);
    }
  }
}

}  // namespace

/*
 * Checks the stereo echo from its history layout up to its repeats, and the wet stage that filters
 * and widens the delayed signal. Most tests build an echo, apply settings with or without a glide,
 * run buffers through it and look at the frames where repeats should land. Whether the echo has
 * already run matters throughout: before the first frame new settings jump, and afterwards they
 * glide unless snapped. Other tests compare block processing with single frames bit for bit, and
 * check that tails end in exact silence.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fx-core/delay/echo.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::delay {
namespace {

using time_space_test::noise;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills in the four values most tests vary and leaves the other fields at their defaults, so a
// test that needs another time constant or feedback low-pass sets it afterwards.
EchoSettings settings(double delay_ms, double feedback, double mix, bool cross_feed = false) {
  EchoSettings s;
  s.delay_ms = delay_ms;
  s.feedback = feedback;
  s.mix = mix;
  s.cross_feed = cross_feed;
  return s;
}

using time_space_test::Stereo;

// Feeds the echo in blocks of the given size. The echo is taken by reference, so its histories and
// glides carry over to a later call. Inputs may be shorter than the frame count: a one-sample
// impulse is followed by silence, and an empty vector is silence throughout.
Stereo run(Echo& echo, std::vector<float> left, std::vector<float> right, std::size_t frames,
           std::size_t block = 1024) {
  return time_space_test::run_blocks([&](std::span<float> l, std::span<float> r) { echo.process(l, r); },
                                     std::move(left), std::move(right), frames, block);
}

// Sums squares in double over a half-open range, cut off at the end of the vector.
double energy(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double e = 0.0;
  for (std::size_t i = from; i < to && i < v.size(); ++i) e += double(v[i]) * v[i];
  return e;
}

TEST(EchoLayout, history_length_from_capacity_and_rate) {
  struct Case {
    float capacity_ms, rate;
    std::uint64_t length;
  };
  // The length is the capacity in samples plus 4, and at least 16. 5 ms at 8000 Hz is 40 + 4 = 44,
  // and 1400 ms at 48000 Hz is 67200 + 4 = 67204. 1 ms at 1000 Hz would give 5 and becomes 16. A
  // capacity of 0 counts as 1 ms, so 48 + 4 = 52.
  for (const Case c :
       {Case{5, 8000, 44}, Case{1, 1000, 16}, Case{1400, 48000, 67204}, Case{1, 500, 16}, Case{0, 48000, 52}}) {
    auto layout = echo_layout(c.capacity_ms, c.rate);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->history_length, c.length) << c.capacity_ms << " ms at " << c.rate;
    EXPECT_EQ(layout->storage(), (history::StorageSize{c.length * 8, 2}));
  }
  // A capacity too large to address comes back as an error value, not as a wrapped or shortened
  // length.
  auto huge = echo_layout(1e30f, 48000.0f);
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error(), "echo histories must have an addressable storage layout");
}

TEST(Echo, single_echo_lands_exactly_on_the_delay_in_any_block_split) {
  std::vector<float> impulse = {1.0f};
  Stereo whole;
  for (std::size_t block : {std::size_t{20000}, std::size_t{1}, std::size_t{96}, std::size_t{127}, std::size_t{1024}}) {
    Echo echo = echo_build(*echo_layout(1400, 48000), settings(350, 0, 1));
    const Stereo out = run(echo, impulse, impulse, 20000, block);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
      // 350 ms at 48 samples per ms is frame 16800. With feedback 0 there is one repeat, and with
      // mix 1 the dry impulse at frame 0 must be absent.
      const float expected = i == 16800 ? 1.0f : 0.0f;
      ASSERT_NEAR(out.left[i], expected, 1e-7) << "frame " << i << " block " << block;
      ASSERT_NEAR(out.right[i], expected, 1e-7) << "frame " << i << " block " << block;
    }
    // The first pass, one block of 20000 frames, becomes the reference that the smaller blocks
    // must equal exactly.
    if (whole.left.empty()) {
      whole = out;
    } else {
      EXPECT_EQ(out.left, whole.left) << block;
      EXPECT_EQ(out.right, whole.right) << block;
    }
  }
}

TEST(Echo, settings_are_clamped_and_non_finite_values_take_defaults) {
  Echo echo = echo_new(1400, 48000);
  // The longest delay stays two samples short of the history, here 67204 - 2 = 67202.
  const double max_delay = double(echo.history_length() - 2);
  struct Case {
    EchoSettings in;
    double delay_samples, feedback, mix;
  };
  // Delays below one sample become one sample: 1/96 ms is 0.5 samples at 48000 Hz. NaN selects the
  // default of its field, such as 350 ms for the delay. The default feedback is a float, so the
  // expected value is widened from 0.35f to compare equal.
  const Case cases[] = {
      {settings(0, 1.5, kNaN), 1.0, 0.98, 0.25},
      {settings(-20, -1, 2), 1.0, 0.0, 1.0},
      {settings(kNaN, kNaN, 0.5), 350 * 48.0, double(0.35f), 0.5},
      {settings(1e9, 0.5, 0.5), max_delay, 0.5, 0.5},
      {settings(1.0 / 96.0, 0.5, 0.5), 1.0, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    echo.set_params_snapped(c.in);
    EXPECT_EQ(echo.delay_samples(), c.delay_samples) << c.in.delay_ms;
    EXPECT_EQ(echo.feedback().target, c.feedback) << c.in.feedback;
    EXPECT_EQ(echo.mix().target, c.mix) << c.in.mix;
  }
}

TEST(Echo, delay_glide_moves_at_most_half_a_sample_per_sample) {
  Echo echo = echo_new(1400, 48000);
  EchoSettings s = settings(100, 0, 1);
  echo.set_params(s);
  EXPECT_EQ(echo.delay_samples(), 4800.0);  // not run yet: jumps
  std::vector<float> silence(1, 0.0f), silence_r(1, 0.0f);
  // One processed frame marks the echo as running, so the next change of delay glides instead of
  // jumping.
  echo.process(silence, silence_r);

  s.delay_ms = 600;
  echo.set_params(s);
  double previous = echo.delay_samples();
  // At half a sample per frame, 47999 frames move the delay by at most 23999.5 samples. From 4800
  // that reaches 28799.5, still short of the 28800 samples of 600 ms.
  for (int i = 0; i < 47999; ++i) {
    echo.process(silence, silence_r);
    ASSERT_LE(echo.delay_samples() - previous, 0.5 + 1e-12);
    previous = echo.delay_samples();
  }
  EXPECT_LT(echo.delay_samples(), 28800.0);

  // A time constant of 0 also lifts the half-sample limit: the delay drops to 200 ms, or 9600
  // samples, within one frame.
  s.delay_time_constant_ms = 0;
  s.delay_ms = 200;
  echo.set_params(s);
  echo.process(silence, silence_r);
  EXPECT_EQ(echo.delay_samples(), 9600.0);
}

// Left and right energy of the k-th repeat (k = 1, 2, ...).
std::pair<double, double> repeat_energy(const Stereo& out, std::size_t delay, int k) {
  // The window opens 10 samples before the repeat and closes 40 after it, since the feedback
  // low-pass smears later repeats. With k starting at 1 and a delay of 4800 the lower edge cannot
  // wrap below zero.
  const std::size_t at = delay * std::size_t(k);
  return {energy(out.left, at - 10, at + 40), energy(out.right, at - 10, at + 40)};
}

TEST(Echo, routings_keep_cross_or_bounce_the_repeats) {
  constexpr std::size_t kDelay = 4800;  // 100 ms
  const std::vector<float> one = {1.0f}, none;
  struct Case {
    const char* name;
    bool cross_feed, ping_pong;
    std::vector<float> left, right;
    // Which side each of the first four repeats sounds on: 'L', 'R' or 'B'oth.
    const char* sides;
  };
  const Case cases[] = {
      {"stereo, left impulse", false, false, one, none, "LLLL"},
      {"cross-feed, left impulse", true, false, one, none, "LRLR"},
      {"ping-pong, left impulse", true, true, one, none, "LRLR"},
      // The mono sum enters the left line only, so even a right-only input
      // starts on the left.
      {"ping-pong, right impulse", true, true, none, one, "LRLR"},
      {"cross-feed, right impulse", true, false, none, one, "RLRL"},
  };
  for (const Case& c : cases) {
    Echo echo = echo_new(1400, 48000);
    EchoSettings s = settings(100, 0.5, 1, c.cross_feed);
    s.feedback_lowpass_hz = 1e9;  // widest feedback low-pass
    echo.set_params_snapped(s);
    echo.set_ping_pong(c.ping_pong);
    // Five delays are 24000 frames, enough for the fourth repeat at 19200 and its window.
    const Stereo out = run(echo, c.left, c.right, kDelay * 5);
    for (int k = 1; k <= 4; ++k) {
      const auto [l, r] = repeat_energy(out, kDelay, k);
      const char side = c.sides[k - 1];
      SCOPED_TRACE(testing::Message() << c.name << ", repeat " << k);
      if (side == 'L') {
        // Feedback 0.5 leaves the fourth repeat at about 0.125 of the first, an energy near 0.016
        // before the low-pass takes its share, so the limit leaves room. The silent side must be
        // exactly zero.
        EXPECT_GT(l, 1e-4);
        EXPECT_EQ(r, 0.0);
      } else {
        EXPECT_GT(r, 1e-4);
        EXPECT_EQ(l, 0.0);
      }
    }
  }
}

// Blocks give the frames' bits in every routing, through glides of the
// delay, offset, feedback, mix and wet stage and the rests between them.
TEST(Echo, blocks_match_frames_through_glides_and_rests) {
  const std::vector<float> in_l = noise(48000, 11), in_r = noise(48000, 12);
  struct Case {
    bool cross_feed, ping_pong;
    double offset_ms, low_cut_hz, width;
  };
  const Case cases[] = {{false, false, 0, 0, 1},     {true, false, 0, 0, 1},     {true, true, 0, 0, 1},
                        {true, false, 7.5, 0, 1},    {false, false, -3, 120, 1}, {true, false, 0, 0, 1.6},
                        {true, true, 2.25, 300, 0.5}};
  for (const Case& c : cases) {
    Echo by_frame = echo_new(1400, 48000);
    EchoSettings s = settings(40, 0.6, 0.4, c.cross_feed);
    s.delay_time_constant_ms = 5;
    by_frame.set_params_snapped(s);
    by_frame.set_ping_pong(c.ping_pong);
    // The copy is taken after the setup, so both echoes start from the same state and any later
    // difference comes from the block path.
    Echo by_block = by_frame;
    std::vector<float> fl = in_l, fr = in_r, bl = in_l, br = in_r;
    std::size_t at = 0;
    std::size_t step = 0;
    // The lengths add up to 46960, within the 48000 noise samples. Very short blocks stop in the
    // middle of a glide, while the long ones let it settle.
    for (const std::size_t n : {700, 1, 9000, 256, 15000, 3, 22000}) {
      // Settings change between blocks: delay time, offset, mix and feedback,
      // the wet stage.
      for (Echo* e : {&by_frame, &by_block}) {
        EchoSettings t = s;
        // 33.3 ms is 1598.4 samples, so the delay rests between two samples on odd steps and on a
        // whole sample, 1920, on even ones.
        t.delay_ms = step % 2 == 0 ? 40 : 33.3;
        t.mix = step % 3 == 0 ? 0.4 : 0.7;
        t.feedback = step == 4 ? 0.2 : 0.6;
        e->set_params(t);
        // The offset is in samples, 48 per ms: 7.5 ms is 360 and -3 ms is -144.
        e->set_offset_samples(step >= 2 ? c.offset_ms * 48 : 0.0);
        wet_stage_set(e->wet_stage(), step >= 3 ? c.low_cut_hz : 0.0, 0.0, step >= 1 ? c.width : 1.0);
      }
      for (std::size_t i = at; i < at + n; ++i) by_frame.process_frame(fl[i], fr[i]);
      by_block.process(std::span(bl).subspan(at, n), std::span(br).subspan(at, n));
      at += n;
      ++step;
    }
    for (std::size_t i = 0; i < at; ++i) {
      // Comparing bit patterns also tells 0.0 from -0.0, which an ordinary float comparison would
      // accept.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(bl[i]), std::bit_cast<std::uint32_t>(fl[i])) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(br[i]), std::bit_cast<std::uint32_t>(fr[i])) << i;
    }
  }
}

TEST(Echo, positive_offset_delays_the_right_side_and_negative_the_left) {
  for (const double offset_ms : {10.0, -10.0}) {
    Echo echo = echo_new(1400, 48000);
    echo.set_params_snapped(settings(100, 0, 1));
    echo.set_offset_samples(offset_ms * echo.samples_per_ms());
    const std::vector<float> one = {1.0f};
    const Stereo out = run(echo, one, one, 6000);
    // 10 ms is 480 samples, so the delayed side sounds at 4800 + 480 = 5280 and the other side
    // stays at 4800.
    const std::size_t left_at = offset_ms > 0 ? 4800 : 5280;
    const std::size_t right_at = offset_ms > 0 ? 5280 : 4800;
    EXPECT_NEAR(out.left[left_at], 1.0f, 1e-6) << offset_ms;
    EXPECT_NEAR(out.right[right_at], 1.0f, 1e-6) << offset_ms;
  }
}

TEST(Echo, reset_clears_the_repeats_and_lands_on_the_targets) {
  Echo echo = echo_new(1400, 48000);
  echo.set_params_snapped(settings(50, 0.9, 0.5, true));
  // The output is not needed; this run fills the histories with noise and marks the echo as
  // running.
  run(echo, noise(4000, 1), noise(4000, 2), 4000);
  EchoSettings later = settings(80, 0.3, 0.7);
  echo.set_params(later);
  // The echo has run, so the mix is still on its way from 0.5; otherwise the check after the reset
  // would prove nothing.
  EXPECT_NE(echo.mix().current, 0.7);
  echo.reset();
  EXPECT_FALSE(echo.has_run());
  EXPECT_EQ(echo.delay_samples(), echo.delay_target_samples());
  EXPECT_EQ(echo.feedback().current, 0.3);
  EXPECT_EQ(echo.mix().current, 0.7);
  // The new delay is 80 ms, or 3840 samples, so any noise left in the histories would be heard
  // within these 8000 frames.
  const Stereo out = run(echo, {}, {}, 8000);
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    ASSERT_EQ(out.left[i], 0.0f) << i;
    ASSERT_EQ(out.right[i], 0.0f) << i;
  }
}

// With flush-to-zero as at the audio entry points, a 300 ms echo with
// feedback 0.5 loses at least half of its level per repeat; starting below
// 2 (input plus feedback), it falls under the smallest normal float
// (2^-126) within 128 repeats, and the output is then exact zero.
TEST(Echo, tail_after_a_noise_burst_reaches_exact_zero) {
  rk::FloatStateGuard ftz;
  Echo echo = echo_new(1400, 48000);
  EchoSettings s = settings(300, 0.5, 0.5, true);
  echo.set_params_snapped(s);
  const std::size_t burst = 48000;
  // One repeat takes 300 ms, or 14400 samples. The bound allows 128 repeats after the burst and
  // one more delay, and the run goes on for two seconds past it to catch a tail that has not
  // ended.
  const std::size_t bound = burst + 128 * 14400 + 14400;
  const std::size_t total = bound + 2 * 48000;
  const Stereo out = run(echo, noise(burst, 3), noise(burst, 4), total);
  std::size_t last_non_zero = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (out.left[i] != 0.0f || out.right[i] != 0.0f) last_non_zero = i;
  }
  // Sound after the burst shows that there was a tail to die away.
  EXPECT_GT(last_non_zero, burst);
  EXPECT_LT(last_non_zero, bound);
}

TEST(Echo, set_process_and_reset_do_not_allocate) {
  Echo echo = echo_new(1400, 48000);
  std::vector<float> l = noise(1024, 5), r = noise(1024, 6);
  EXPECT_REALTIME_SAFE({
    echo.set_params(settings(200, 0.6, 0.4, true));
    echo.set_offset_samples(12.0);
    wet_stage_set(echo.wet_stage(), 80.0, 9000.0, 1.3);
    echo.process(l, r);
    echo.reset();
    echo.set_params_snapped(settings(300, 0.2, 0.3));
  });
}

TEST(WetStage, width_scales_the_side_signal) {
  struct Case {
    double width, left, right;
  };
  // Width scales half the difference of the sides, and half their sum stays as it is. An input of
  // 1 and 0 has 0.5 of each, so width 2 gives 0.5 + 1.0 = 1.5 on the left and 0.5 - 1.0 = -0.5 on
  // the right.
  for (const Case c : {Case{1, 1.0, 0.0}, Case{0, 0.5, 0.5}, Case{2, 1.5, -0.5}, Case{0.5, 0.75, 0.25}}) {
    WetStage stage = wet_stage_new(48000);
    wet_stage_set(stage, 0, 0, c.width);
    const auto [l, r] = wet_stage_process(stage, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(l, c.left) << c.width;
    EXPECT_DOUBLE_EQ(r, c.right) << c.width;
  }
}

TEST(WetStage, filters_jump_before_the_first_frame_and_glide_after) {
  // Low cut set before the first frame acts fully at once: DC is removed.
  WetStage jumped = wet_stage_new(48000);
  wet_stage_set(jumped, 200, 0, 1);
  double last = 0;
  for (int i = 0; i < 4800; ++i) last = wet_stage_process(jumped, 1.0, 1.0).first;
  EXPECT_NEAR(last, 0.0, 1e-6);

  // Turning it off on a running stage fades out over about 12 ms; after that
  // the frame passes bit-exact.
  wet_stage_set(jumped, 0, 0, 1);
  // On the first frame of the fade the low cut is still almost fully in, so hardly any of the
  // constant input passes.
  const double first = wet_stage_process(jumped, 1.0, 1.0).first;
  EXPECT_LT(first, 0.1);
  for (int i = 0; i < 48000; ++i) wet_stage_process(jumped, 1.0, 1.0);
  EXPECT_EQ(wet_stage_process(jumped, 0.3, -0.2), (std::pair<double, double>{0.3, -0.2}));

  // The single-precision entry gives the same results as the double one.
  WetStage a = wet_stage_new(44100), b = wet_stage_new(44100);
  wet_stage_set(a, 90, 7000, 1.4);
  wet_stage_set(b, 90, 7000, 1.4);
  const auto n = noise(512, 9);
  for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
    const auto [fl, fr] = wet_stage_process(a, n[i], n[i + 1]);
    const auto [dl, dr] = wet_stage_process(b, double(n[i]), double(n[i + 1]));
    // The single-precision result must equal the double result rounded once at the end, without
    // tolerance.
    ASSERT_EQ(fl, float(dl));
    ASSERT_EQ(fr, float(dr));
  }
}

}  // namespace
}  // namespace fx_core::delay

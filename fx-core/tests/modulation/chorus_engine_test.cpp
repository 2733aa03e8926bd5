/*
 * Checks a mono chorus engine by pushing noise or an impulse through it in blocks and comparing
 * the samples with a delayed copy, the input itself or a second engine. Audio passes through run,
 * which carries the engine's history and smoother state from block to block, so tests that need a
 * clean start build a new engine. Settings are written by position: voices first, depth third, mix
 * fifth and base delay in ms sixth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/modulation/chorus_engine.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::modulation {
namespace {

using time_space_test::noise;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ChorusSettings, sanitising_fills_defaults_then_clamps) {
  struct Case {
    ChorusSettings in, out;
  };
  // Non-finite values are replaced before the limits apply, so an infinite mix becomes the default
  // 0.35 rather than the upper limit 1. Finite values go to the nearest limit: voices 0 becomes 1
  // and 9 becomes 4.
  const Case cases[] = {
      {{0, kNaN, 0.5f, 0.7f, 0.35f, 50.0f, 6.0f}, {1, 0.8f, 0.5f, 0.7f, 0.35f, 30.0f, 6.0f}},
      {{9, 100.0f, -1.0f, 2.0f, kInf, 0.0f, 20.0f}, {4, 16.0f, 0.0f, 1.0f, 0.35f, 1.0f, 12.0f}},
      {{2, 0.0f, kNaN, kNaN, -3.0f, kNaN, kNaN}, {2, 0.01f, 0.5f, 0.7f, 0.0f, 14.0f, 6.0f}},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_chorus_settings(c.in), c.out);
}

TEST(ChorusEngine, line_length_follows_the_rate) {
  // The line holds 60 ms plus 8 samples: 2880 + 8 here, 2646 + 8 at 44.1 kHz and 60 + 8 at the
  // 1000 Hz floor.
  EXPECT_EQ(chorus_new(48000.0f, {}).history().length, 2888u);
  EXPECT_EQ(chorus_new(44100.0f, {}).history().length, 2654u);
  EXPECT_EQ(chorus_new(200.0f, {}).history().length, 68u);  // raised to 1000 Hz
}

std::vector<float> run(ChorusEngine& c, std::vector<float> in, std::size_t block) {
  // The last block may be shorter than the others. A block of 0 would never advance the loop.
  for (std::size_t i = 0; i < in.size(); i += block)
    c.process(std::span(in).subspan(i, std::min(block, in.size() - i)));
  return in;
}

TEST(ChorusEngine, one_voice_without_depth_is_a_pure_delay_of_the_base) {
  ChorusSettings s{1, 0.8f, 0.0f, 0.7f, 1.0f, 14.0f, 6.0f};
  const auto in = noise(3000, 7);
  for (std::size_t block : time_space_test::odd_block_lengths()) {
    ChorusEngine c = chorus_new(48000.0f, s);
    const auto out = run(c, in, block);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // 14 ms at 48 kHz is 672 whole samples, so no interpolation rounds the result and exact
      // equality holds for any block split.
      ASSERT_EQ(out[i], i < 672 ? 0.0f : in[i - 672]) << "frame " << i << " block " << block;
    }
  }
}

TEST(ChorusEngine, voices_sit_at_staggered_base_delays_and_average) {
  // Depth 0: voice i reads at base * (1 + 0.27 i): 10, 12.7 and 15.4 ms,
  // that is 480, 609.6 and 739.2 samples. The Catmull-Rom weights of every
  // voice sum to 1, so the impulse response sums to 1.
  ChorusEngine c = chorus_new(48000.0f, {3, 0.8f, 0.0f, 0.7f, 1.0f, 10.0f, 6.0f});
  std::vector<float> in(1000, 0.0f);
  in[0] = 1.0f;
  const auto out = run(c, in, 1000);
  EXPECT_FLOAT_EQ(out[480], 1.0f / 3.0f);
  double sum = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    sum += out[i];
    // A fractional delay spreads over four neighbouring samples: 609.6 reaches 608 to 611, and
    // 739.2 reaches 738 to 741. Outside these and sample 480 the output must be exactly zero.
    if (i < 480 || (i > 480 && i < 608) || (i > 611 && i < 737) || i > 741) {
      ASSERT_EQ(out[i], 0.0f) << i;
    }
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST(ChorusEngine, mix_zero_passes_the_input_and_settings_glide) {
  ChorusEngine c = chorus_new(48000.0f, {3, 2.0f, 1.0f, 0.7f, 0.0f, 14.0f, 6.0f});
  const auto in = noise(2000, 8);
  EXPECT_EQ(run(c, in, 127), in);

  // New settings move depth and mix only by their smoothers...
  chorus_set_settings(c, {3, 2.0f, 0.0f, 0.7f, 1.0f, 14.0f, 6.0f});
  EXPECT_EQ(c.mix(), 0.0f);
  // The smoothers advance with processed frames, so one frame is enough to start the glide.
  run(c, {0.5f}, 1);
  EXPECT_GT(c.mix(), 0.0f);
  EXPECT_LT(c.mix(), 0.01f);
  // ...unless applied snapped.
  chorus_apply_settings_snapped(c, {3, 2.0f, 0.25f, 0.7f, 0.5f, 14.0f, 6.0f});
  EXPECT_EQ(c.mix(), 0.5f);
  EXPECT_EQ(c.depth(), 0.25f);
}

TEST(ChorusEngine, reset_matches_a_fresh_engine) {
  const ChorusSettings s{4, 1.3f, 0.8f, 0.9f, 0.6f, 20.0f, 9.0f};
  ChorusEngine used = chorus_new(48000.0f, s), fresh = chorus_new(48000.0f, s);
  const auto in = noise(5000, 9);
  // Different noise and block size leave history and modulation state behind that the reset has to
  // clear completely.
  run(used, noise(4000, 10), 96);
  chorus_reset(used);
  EXPECT_EQ(run(used, in, 127), run(fresh, in, 127));
}

TEST(ChorusEngine, set_process_and_reset_do_not_allocate) {
  ChorusEngine c = chorus_new(48000.0f, {});
  auto block = noise(1024, 11);
  EXPECT_REALTIME_SAFE({
    chorus_set_settings(c, {4, 3.0f, 1.0f, 1.0f, 0.5f, 30.0f, 12.0f});
    chorus_process(c, block);
    chorus_reset(c);
    chorus_apply_settings_snapped(c, {});
  });
}

}  // namespace
}  // namespace fx_core::modulation

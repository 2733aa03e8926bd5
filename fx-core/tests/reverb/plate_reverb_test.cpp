#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/reverb/plate_reverb.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::reverb {
namespace {

using time_space_test::noise;
using U4 = std::array<std::uint64_t, 4>;

TEST(PlateLayout, lengths_scale_with_the_rate) {
  const auto at48 = plate_reverb_layout(48000.0f);
  ASSERT_TRUE(at48.has_value());
  EXPECT_EQ(at48->predelay, 3072u + 9600u);
  EXPECT_EQ(at48->input_diffusers, (U4{147, 112, 384, 282}));
  EXPECT_EQ(at48->tank_allpass_base, (U4{142, 107, 379, 277}));
  EXPECT_EQ(at48->modulation_depth, 4u);
  EXPECT_EQ(at48->tank_lines, (U4{672, 4453, 1800, 3720}));
  EXPECT_EQ(at48->output_allpasses, (std::array<std::uint64_t, 2>{677, 913}));
  EXPECT_EQ(at48->total_samples(), 28347u);
  EXPECT_EQ(at48->storage(), (history::StorageSize{28347u * 4u, 17u}));

  const auto at96 = plate_reverb_layout(96000.0f);
  EXPECT_EQ(at96->input_diffusers, (U4{294, 224, 768, 564}));
  EXPECT_EQ(at96->tank_lines, (U4{1344, 8906, 3600, 7440}));
  EXPECT_EQ(at96->modulation_depth, 8u);
  EXPECT_FLOAT_EQ(at96->lfo_increments[0], 0.00053f * 0.5f);

  const auto at8 = plate_reverb_layout(8000.0f);
  EXPECT_EQ(at8->tank_allpass_base[1], 18u);
  EXPECT_EQ(at8->modulation_depth, 1u);

  EXPECT_EQ(plate_reverb_layout(1000.0f)->sample_rate, 8000.0);
  EXPECT_EQ(plate_reverb_layout(std::nanf(""))->sample_rate, 48000.0);
  EXPECT_EQ(plate_reverb_layout(1e9f)->sample_rate, 384000.0);
}

// Input diffusion 0 makes the diffusers plain delays of their lengths, and
// decay 0 leaves line 0 holding only the tank input, so the newest sample of
// line 0 shows when the pre-delayed input reaches the tank.
std::size_t frames_until_tank_input(float predelay_ms) {
  PlateReverb plate = plate_reverb_new(48000.0f);
  plate.set_decay(0.0f);
  plate.set_diffusion(0.0f, 1.0f);
  plate.set_predelay_ms(predelay_ms);
  for (std::size_t i = 0; i < 20000; ++i) {
    plate.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
    const float newest = plate.tank_line(0).at_delay(1);
    if (newest != 0.0f) {
      EXPECT_EQ(newest, 1.0f);
      return i;
    }
  }
  return 0;
}

TEST(PlateReverb, predelay_and_plain_diffusers_delay_by_their_lengths) {
  constexpr std::size_t kDiffusers = 147 + 112 + 384 + 282;
  EXPECT_EQ(frames_until_tank_input(0.0f), kDiffusers);
  EXPECT_EQ(frames_until_tank_input(200.0f), kDiffusers + 9600);
  EXPECT_EQ(frames_until_tank_input(500.0f), kDiffusers + 9600);  // clamped to 200 ms
  EXPECT_EQ(frames_until_tank_input(10.0f), kDiffusers + 480);
}

TEST(PlateReverb, decay_zero_feeds_nothing_between_the_lines) {
  PlateReverb plate = plate_reverb_new(48000.0f);
  plate.set_decay(0.0f);
  const auto l = noise(20000, 11), r = noise(20000, 12);
  for (std::size_t i = 0; i < l.size(); ++i) plate.process(l[i], r[i]);
  for (const std::size_t silent : {1u, 3u}) {
    for (float s : plate.tank_line(silent).samples) ASSERT_EQ(s, 0.0f) << "line " << silent;
  }
  bool any = false;
  for (std::uint64_t k = 1; k <= 672; ++k) {
    ASSERT_EQ(plate.tank_line(0).at_delay(k), plate.tank_line(2).at_delay(k)) << k;
    any = any || plate.tank_line(0).at_delay(k) != 0.0f;
  }
  EXPECT_TRUE(any);
}

TEST(PlateReverb, damping_maps_to_the_low_pass_frequency) {
  PlateReverb plate = plate_reverb_new(48000.0f);
  const auto coefficient_for_hz = [](float hz) { return 1.0f - std::exp(-6.2831855f * hz / 48000.0f); };
  struct Case {
    float damping, hz;
  };
  for (const Case c : {Case{0.0f, 11000.0f}, Case{0.999f, 1509.5f}, Case{5.0f, 1509.5f}, Case{0.4f, 7200.0f}}) {
    plate.set_damping(c.damping);
    EXPECT_NEAR(plate.damping_coefficient(), coefficient_for_hz(c.hz), 1e-6f) << c.damping;
  }
  plate.set_damping(0.0f);
  plate.set_damping(std::nanf(""));
  EXPECT_EQ(plate.damping(), 0.0f);
  EXPECT_NEAR(plate.damping_coefficient(), coefficient_for_hz(11000.0f), 1e-6f);

  // The other fields clamp and ignore non-finite values the same way.
  plate.set_decay(2.0f);
  plate.set_decay(std::nanf(""));
  plate.set_mix(-1.0f);
  plate.set_predelay_ms(300.0f);
  EXPECT_EQ(plate.decay(), 0.999f);
  EXPECT_EQ(plate.mix(), 0.0f);
  EXPECT_EQ(plate.predelay_ms(), 200.0f);
}

TEST(PlateReverb, mix_zero_is_dry_bit_for_bit_and_mix_one_is_wet_only) {
  const auto a = noise(6000, 21), b = noise(6000, 22);
  PlateReverb dry = plate_reverb_new(48000.0f);
  dry.set_mix(0.0f);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const float l = i == 7 ? -0.0f : a[i];
    const auto [ol, or_] = dry.process(l, b[i]);
    ASSERT_EQ(std::signbit(ol), std::signbit(l));
    ASSERT_EQ(ol, l);
    ASSERT_EQ(or_, b[i]);
  }
  // Swapping the inputs keeps the mono sum that feeds the tank, so a fully
  // wet output cannot tell the two apart.
  PlateReverb p = plate_reverb_new(48000.0f), q = plate_reverb_new(48000.0f);
  p.set_mix(1.0f);
  q.set_mix(1.0f);
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(p.process(a[i], b[i]), q.process(b[i], a[i])) << i;
}

TEST(PlateReverb, diffusion_jumps_before_the_first_frame_then_glides) {
  PlateReverb plate = plate_reverb_new(48000.0f);
  plate.set_diffusion(0.2f, 0.4f);
  EXPECT_EQ(plate.input_diffusion(), 0.2f);
  EXPECT_EQ(plate.tank_diffusion(), 0.4f);
  plate.process(0.0f, 0.0f);
  plate.set_diffusion(1.0f, std::nanf(""));
  plate.process(0.0f, 0.0f);
  EXPECT_GT(plate.input_diffusion(), 0.2f);
  EXPECT_LT(plate.input_diffusion(), 0.25f);
  EXPECT_EQ(plate.tank_diffusion(), 0.4f);
  for (int i = 0; i < 48000; ++i) plate.process(0.0f, 0.0f);
  // The single-precision glide settles within a few ulps of its rounding
  // floor rather than exactly on the target.
  EXPECT_NEAR(plate.input_diffusion(), 1.0f, 1e-4f);
}

TEST(PlateReverb, reset_returns_to_the_freshly_built_state) {
  const auto l = noise(30000, 31), r = noise(30000, 32);
  PlateReverb used = plate_reverb_new(44100.0f);
  PlateReverb fresh = plate_reverb_new(44100.0f);
  for (PlateReverb* p : {&used, &fresh}) {
    p->set_decay(0.7f);
    p->set_mix(0.5f);
    delay::wet_stage_set(p->wet_stage(), 120.0, 8000.0, 1.5);
  }
  for (std::size_t i = 0; i < l.size(); ++i) used.process(l[i], r[i]);
  used.reset();
  for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(used.process(l[i], r[i]), fresh.process(l[i], r[i])) << i;
}

TEST(PlateReverb, blocks_of_any_length_give_the_frames_bits) {
  const auto l = noise(40000, 41), r = noise(40000, 42);
  PlateReverb frames = plate_reverb_new(48000.0f);
  PlateReverb blocks = plate_reverb_new(48000.0f);
  for (PlateReverb* p : {&frames, &blocks}) {
    p->set_diffusion(0.3f, 0.9f);
    delay::wet_stage_set(p->wet_stage(), 120.0, 8000.0, 1.5);
  }
  constexpr std::size_t kLengths[] = {1, 256, 63, 0, 512, 7, 128};
  std::vector<float> bl = l, br = r;
  for (std::size_t at = 0, b = 0; at < l.size(); ++b) {
    // Settings move between blocks, as the module applies them; a glide
    // runs across block ends.
    if (b == 9) {
      for (PlateReverb* p : {&frames, &blocks}) {
        p->set_decay(0.95f);
        p->set_damping(0.8f);
        p->set_predelay_ms(150.0f);
        p->set_diffusion(1.0f, 0.2f);
      }
    }
    if (b == 30) {
      for (PlateReverb* p : {&frames, &blocks}) p->set_mix(0.0f);
    }
    if (b == 40) {
      for (PlateReverb* p : {&frames, &blocks}) p->set_mix(1.0f);
    }
    const std::size_t n = std::min(kLengths[b % std::size(kLengths)], l.size() - at);
    blocks.process_block(std::span(bl).subspan(at, n), std::span(br).subspan(at, n));
    for (std::size_t i = at; i < at + n; ++i) {
      const auto [fl, fr] = frames.process(l[i], r[i]);
      ASSERT_EQ(bl[i], fl) << i;
      ASSERT_EQ(br[i], fr) << i;
    }
    at += n;
  }
  EXPECT_EQ(blocks.input_diffusion(), frames.input_diffusion());
}

// With flush-to-zero as at the audio entry points, the tail of decay 0.5
// reaches exact zero. The feedback matrix is orthogonal, so each trip round
// the tank (at most line 1 plus its allpass, 4565 samples) scales the level by
// at most the decay: 127 trips take a full-scale tank under 2^-126, where
// flush-to-zero and the flushed filter states end the tail.
TEST(PlateReverb, tail_after_a_noise_burst_reaches_exact_zero) {
  rk::FloatStateGuard ftz;
  PlateReverb plate = plate_reverb_new(48000.0f);
  plate.set_decay(0.5f);
  plate.set_mix(1.0f);
  const std::size_t burst = 48000;
  const std::size_t bound = burst + 127 * 4565;
  const std::size_t total = bound + 48000;
  const auto l = noise(burst, 41), r = noise(burst, 42);
  std::size_t last_non_zero = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const auto [ol, or_] = i < burst ? plate.process(l[i], r[i]) : plate.process(0.0f, 0.0f);
    if (ol != 0.0f || or_ != 0.0f) last_non_zero = i;
  }
  EXPECT_GT(last_non_zero, burst);
  EXPECT_LT(last_non_zero, bound);
}

// The offset that skips the sine between looks is the float expression's,
// frame by frame: every rate's depth and LFO steps, the phases advancing and
// wrapping as the tank's do, from each LFO's start and from phases spread
// over the cycle, and at a step far above any layout's (8 kHz steps are the
// largest) so that looks come often.
TEST(PlateReverb, lfo_offsets_follow_the_sine_frame_by_frame) {
  constexpr float kTwoPi = 6.2831855f;
  const auto check = [](float depth, float step, float phase, std::size_t frames) {
    LfoOffset offset(depth, step);
    for (std::size_t n = 0; n < frames; ++n) {
      const float want = std::max(std::round((std::sin(phase) + 1.0f) * 0.5f * depth), 0.0f);
      ASSERT_EQ(offset.at(phase), want) << "depth " << depth << " step " << step << " frame " << n;
      phase += step;
      if (phase > kTwoPi) {
        phase -= kTwoPi;
        offset.restart();
      }
    }
  };
  for (float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f}) {
    const PlateLayout layout = *plate_reverb_layout(rate);
    const auto depth = static_cast<float>(layout.modulation_depth);
    for (std::size_t i = 0; i < 4; ++i) {
      const float step = layout.lfo_increments[i];
      check(depth, step, 0.0f, 60000);
      for (float start : {0.7f, 1.9f, 3.3f, 4.6f, 5.9f}) check(depth, step, start, 8000);
    }
  }
  check(32.0f, 0.05f, 0.1f, 20000);
}

TEST(PlateReverb, set_process_and_reset_do_not_allocate) {
  PlateReverb plate = plate_reverb_new(48000.0f);
  const auto l = noise(1024, 51);
  float sink = 0.0f;
  EXPECT_REALTIME_SAFE({
    plate.set_decay(0.6f);
    plate.set_damping(0.3f);
    plate.set_diffusion(0.7f, 0.8f);
    delay::wet_stage_set(plate.wet_stage(), 100.0, 9000.0, 1.2);
    for (float x : l) sink += plate.process(x, -x).left;
    plate.reset();
  });
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace fx_core::reverb

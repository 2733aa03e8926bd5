/*
 * Checks a stereo limiter that sets its gain in blocks of 128 frames and returns audio 384 frames
 * late. Tests create a state, feed it frames, then examine either the delayed output or the
 * state's own slots, gains and counters. The state carries over from call to call, so the number
 * of frames since creation or reset decides which block an input belongs to. Output is judged by
 * exact values, by a separate oversampled reconstruction, or against the same limiter run frame by
 * frame.
 */
#include "fx-core/dynamics/studio_limiter.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "fx-core/tests/support/oversampled_peak.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace dy = fx_core::dynamics;

namespace {

constexpr int kLatency = dy::kLimiterLatencyFrames;

// Advances l, so a second call would continue the same stream, not start afresh. Left output is
// returned and right output is written only when asked for; right must be at least as long as
// left.
std::vector<float> run(dy::StudioLimiter& l, const std::vector<float>& left, const std::vector<float>& right,
                       std::vector<float>* out_right = nullptr) {
  std::vector<float> out(left.size());
  if (out_right) out_right->resize(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto f = dy::studio_limiter_process(l, left[i], right[i]);
    out[i] = f.left;
    if (out_right) (*out_right)[i] = f.right;
  }
  return out;
}

TEST(StudioLimiter, settings_are_sanitised) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN falls back to a fixed value per field (0, 0.35 and 0.65 here), while finite values are
  // clamped: 3 becomes 0, 2 becomes 5 and 500 becomes 200.
  const auto s = dy::limiter_settings_sanitize({nan, 3.0f, 2.0f, 500.0f, nan, -1.0f, 2.0f, nan});
  EXPECT_EQ(s, (dy::LimiterSettings{0.0f, 0.0f, 5.0f, 200.0f, 0.35f, 0.0f, 1.0f, 0.65f}));
  // The node's descriptor order puts the contour before the links.
  const double values[8] = {1, -2, 100, 10, 0.5, 0.25, 0.75, 0.125};
  EXPECT_EQ(dy::limiter_settings_from_values(values),
            (dy::LimiterSettings{1.0f, -2.0f, 100.0f, 10.0f, 0.5f, 0.75f, 0.125f, 0.25f}));
  // -0.445528 dB is a gain of 0.95; the limiter aims below it by a fixed factor, at about 0.9317.
  const auto l = dy::studio_limiter_new({0.0f, -0.445528f}, 48000.0f);
  EXPECT_EQ(l.ceiling_target, 0.95f * 0.98078525f);
}

TEST(StudioLimiter, delays_exactly_384_frames_and_passes_quiet_signals_unchanged) {
  auto l = dy::studio_limiter_new({}, 48000.0f);
  std::vector<float> in(2000, 0.0f);
  in[10] = 0.5f;
  // 0.6 stays under the ceiling, so the gain must be exactly 1 and the output a pure delay: the
  // impulse at 10 comes out at 394.
  for (std::size_t i = 600; i < in.size(); ++i) in[i] = 0.6f * std::sin(0.05f * static_cast<float>(i));
  const auto out = run(l, in, in);
  for (int i = 0; i < kLatency; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  for (std::size_t i = kLatency; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - kLatency]) << i;
}

TEST(StudioLimiter, a_peak_twice_the_ceiling_halves_the_blocks_it_touches) {
  auto l = dy::studio_limiter_new({}, 48000.0f);
  const float peak = 2.0f * l.ceiling_target;
  for (int i = 0; i < 200; ++i) dy::studio_limiter_process(l, i == 130 ? peak : 0.0f, 0.0f);
  // The impulse (block 1) has reached the centre tap at frame 194.
  EXPECT_LE(l.slots[1].candidate_left, 0.5f);
  EXPECT_EQ(l.slots[1].candidate_right, 1.0f);
  std::vector<float> out;
  for (int i = 0; i < 600; ++i) out.push_back(dy::studio_limiter_process(l, 0.0f, 0.0f).left);
  // out starts at frame 200 and the impulse leaves at 130 + 384 = 514, hence index 314.
  const float limited = out[130 + kLatency - 200];
  EXPECT_NEAR(limited, l.ceiling_target, 1e-6f);
}

TEST(StudioLimiter, hold_is_counted_in_blocks) {
  dy::LimiterSettings s;
  s.hold_ms = 10.0f;  // ceil(10 / 2.6667) = 4 blocks
  auto l = dy::studio_limiter_new(s, 48000.0f);
  std::vector<std::pair<float, float>> closes;  // (candidate, final) per closed block
  for (int i = 0; i < 128 * 20; ++i) {
    const float x = (i >= 128 * 3 && i < 128 * 4) ? ((i % 2) ? 2.0f : -2.0f) : 0.0f;
    const auto b = l.frame / 128;
    // A block closes one block late, when its successor ends, so the slot to watch is b - 1,
    // written as b + 7 modulo 8. It is copied before the call below, which can change it.
    const dy::LimiterSlot closing = l.slots[(b + 7) % 8];
    dy::studio_limiter_process(l, x, x);
    // The first boundary, at frame 128, has no earlier block to close; skipping it makes closes[n]
    // describe block n.
    if (l.frame % 128 == 0 && l.frame > 128) closes.emplace_back(closing.candidate_left, l.final_left);
  }
  // The last block that demanded more reduction (the gain went down).
  std::size_t last = 0;
  for (std::size_t i = 1; i < closes.size(); ++i) {
    if (closes[i].second < closes[i - 1].second) last = i;
  }
  ASSERT_GT(last, 0u);
  const float held = closes[last].second;
  EXPECT_LT(held, 0.5f);
  for (std::size_t i = last + 1; i <= last + 4; ++i) EXPECT_EQ(closes[i].second, held) << i;
  EXPECT_GT(closes[last + 5].second, held);
}

TEST(StudioLimiter, links) {
  auto loud_left = [](const dy::LimiterSettings& s) {
    auto l = dy::studio_limiter_new(s, 48000.0f);
    std::vector<float> left(3000), right(3000);
    for (int i = 0; i < 3000; ++i) {
      // Left demands reduction and then goes silent while right never needs any, so a right gain
      // below 1 can only come from the links.
      left[i] = (i < 1500) ? 1.5f * std::sin(0.1f * i) : 0.0f;
      right[i] = 0.2f * std::sin(0.1f * i);
    }
    run(l, left, right);
    return l;
  };
  const auto linked = loud_left({});
  EXPECT_LT(linked.final_left, 1.0f);
  EXPECT_EQ(linked.final_left, linked.final_right);
  dy::LimiterSettings free;
  free.transient_link = 0.0f;
  free.release_link = 0.0f;
  const auto own = loud_left(free);
  EXPECT_EQ(own.final_right, 1.0f);
  EXPECT_GT(own.final_left, linked.final_left - 1.0f);
}

TEST(StudioLimiter, no_inter_sample_over_passes) {
  // Full-scale noise driven 12 dB over a -1 dBTP ceiling, and a quarter-rate
  // sine whose crests fall between samples, at two rates.
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const int n = 12000;
  for (float rate : {48000.0f, 44100.0f}) {
    std::vector<float> noise(n), sine(n), bursts(n);
    for (int i = 0; i < n; ++i) {
      noise[i] = 4.0f * u(rng);
      // Samples land at 45 degrees, so they read 2.83 while the wave between them reaches 4: a
      // limiter that looked at samples alone would miss 3 dB.
      sine[i] = 4.0f * std::sin(std::numbers::pi_v<float> * (0.5f * i + 0.25f));
      // Loud bursts out of a quiet bed: every gain change is a transient.
      bursts[i] = (i % 1000 < 77) ? 4.0f * u(rng) : 0.1f * u(rng);
    }
    for (const auto* in : {&noise, &sine, &bursts}) {
      auto l = dy::studio_limiter_new({}, rate);
      std::vector<float> out_right;
      const auto out_left = run(l, *in, *in, &out_right);
      // The margins skip the start-up and keep the kernel's 64 taps on either side inside the
      // buffer.
      const double peak = test_signals::oversampled_peak(out_left, kLatency + 200, n - 200);
      const double ceiling = std::pow(10.0, -1.0 / 20.0);
      // Tolerance: 0.05 dB over the -1 dBTP ceiling.
      EXPECT_LE(20.0 * std::log10(peak / ceiling), 0.05) << "rate " << rate;
      EXPECT_GT(peak, 0.5 * ceiling);  // it limits, it does not mute
    }
  }
}

TEST(StudioLimiter, non_finite_input_recovers_and_silence_is_exact_zero) {
  auto l = dy::studio_limiter_new({}, 48000.0f);
  const float inf = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 1000; ++i) {
    const float x = (i % 50 == 0) ? std::nanf("") : (i % 77 == 0 ? inf : 0.8f * std::sin(0.3f * i));
    const auto f = dy::studio_limiter_process(l, x, -x);
    ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.right)) << i;
  }
  for (int i = 0; i < kLatency + 200; ++i) dy::studio_limiter_process(l, 0.0f, 0.0f);
  EXPECT_EQ(l.reconstructor.non_silent_count, 0);
  EXPECT_EQ(l.non_silent_entries, 0u);
  const auto f = dy::studio_limiter_process(l, 0.0f, 0.0f);
  EXPECT_EQ(f.left, 0.0f);
  EXPECT_EQ(f.right, 0.0f);
}

// Blocks of any length, from any frame, give the frames' own outputs bit
// for bit (the blocks group frames for the reconstruction), with the trim
// gliding through them.
TEST(StudioLimiter, blocks_give_the_frames_own_output) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  std::vector<float> left(4000), right(4000);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const bool quiet = (i / 500) % 2 == 1;
    left[i] = quiet ? 0.0f : u(rng);
    right[i] = quiet ? 0.0f : u(rng) * 0.5f;
  }
  dy::LimiterSettings s;
  s.input_trim_db = 3.0f;
  auto frames = dy::studio_limiter_new(s, 48000.0f);
  // Copied before the trim changes, so both states glide from 3 dB towards -2 dB in step.
  auto blocks = frames;
  s.input_trim_db = -2.0f;
  dy::studio_limiter_set_params(frames, s);
  dy::studio_limiter_set_params(blocks, s);
  std::vector<float> expected_right;
  const auto expected_left = run(frames, left, right, &expected_right);
  std::vector<fx_core::stereo::StereoFrame> out(left.size());
  // The lengths add up to 674, not a multiple of 128, so successive passes start at different
  // offsets within a block; a length of 250 always crosses a block boundary.
  const std::size_t lengths[] = {1, 3, 96, 127, 128, 250, 5, 64};
  for (std::size_t pos = 0, k = 0; pos < left.size(); ++k) {
    const std::size_t n = std::min(lengths[k % std::size(lengths)], left.size() - pos);
    EXPECT_REALTIME_SAFE(dy::studio_limiter_process_block(
        blocks, std::span(left).subspan(pos, n), std::span(right).subspan(pos, n), std::span(out).subspan(pos, n)));
    pos += n;
  }
  for (std::size_t i = 0; i < left.size(); ++i) {
    // Comparing bits also tells 0 from -0, which float equality would not.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i].left), std::bit_cast<std::uint32_t>(expected_left[i])) << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i].right), std::bit_cast<std::uint32_t>(expected_right[i])) << i;
  }
}

TEST(StudioLimiter, trim_glides_and_reset_restarts_and_nothing_allocates) {
  auto l = dy::studio_limiter_new({}, 48000.0f);
  dy::LimiterSettings s;
  s.input_trim_db = -6.0f;
  {
    test_support::AllocGuard guard;
    dy::studio_limiter_set_params(l, s);
    for (int i = 0; i < 288; ++i) dy::studio_limiter_process(l, 0.1f, 0.1f);  // one 6 ms time constant
    EXPECT_EQ(guard.total(), 0u);
  }
  const float target = std::pow(10.0f, -6.0f / 20.0f);
  // One time constant covers 63% of the way: from 1 towards 0.501, about 0.685.
  EXPECT_NEAR(l.trim_current, 1.0f + (target - 1.0f) * (1.0f - std::exp(-1.0f)), 1e-3f);
  EXPECT_REALTIME_SAFE(dy::studio_limiter_reset(l));
  EXPECT_EQ(l.trim_current, target);
  // The 384 zeros show that reset emptied the delay, which held frames of 0.1. The next frame
  // carries the full trim because reset jumps to the target instead of gliding again.
  for (int i = 0; i < kLatency; ++i) ASSERT_EQ(dy::studio_limiter_process(l, 0.5f, 0.5f).left, 0.0f);
  EXPECT_EQ(dy::studio_limiter_process(l, 0.5f, 0.5f).left, 0.5f * target);
}

}  // namespace

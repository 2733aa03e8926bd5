/*
 * Checks the rendered demo riff and the player that fades it in over an input. The suite renders
 * the 48 kHz loops once and shares them; tests that play take their own copy, because
 * demo_riff_mix moves the position, fade gain and current variant held in the player. The helper
 * run sends a constant input through that copy, so the output can be compared sample by sample
 * with the loop.
 */
#include "rumble-kiln-engine/service/render/riff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::render {
namespace {

using fx_core::stereo::StereoFrame;

class DemoRiffAt48k : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { player_ = new DemoRiff(demo_riff_new(48000)); }
  static void TearDownTestSuite() { delete player_; }
  static const std::vector<float>& loop(unsigned v) { return player_->variants[v]; }
  static DemoRiff* player_;
};
DemoRiff* DemoRiffAt48k::player_ = nullptr;

TEST_F(DemoRiffAt48k, every_variant_has_its_length_a_peak_of_0_3_and_no_dc) {
  // The first length is 8 beats at 90 BPM: 5.333 s, or 256000 samples at 48000.
  const std::size_t lengths[] = {256000, 213333, 174545};
  for (unsigned v = 0; v < kDemoRiffVariants; ++v) {
    SCOPED_TRACE(v);
    const std::vector<float>& x = loop(v);
    ASSERT_EQ(x.size(), lengths[v]);
    float peak = 0.0f;
    // Summed in double, since adding some 200000 floats in single precision could err by more than
    // the 1e-6 allowed for the mean.
    double sum = 0.0;
    for (float s : x) {
      ASSERT_TRUE(std::isfinite(s));
      peak = std::max(peak, std::abs(s));
      sum += s;
    }
    EXPECT_NEAR(peak, 0.3f, 1e-6f);
    EXPECT_LT(std::abs(sum / static_cast<double>(x.size())), 1e-6);
    // Both faded ends sit exactly at minus the removed (scaled) mean, so the
    // loop joins without a jump, and the fade rises smoothly from there.
    EXPECT_EQ(x.front(), x.back());
    EXPECT_LT(std::abs(x.front()), 0.01f);
    EXPECT_LT(std::abs(x[1] - x[0]), 1e-3f);
  }
}

TEST(DemoRiff, rates_below_8000_render_at_8000_and_variants_above_2_render_2) {
  EXPECT_EQ(render_demo_riff(4000, 1), render_demo_riff(8000, 1));
  EXPECT_EQ(render_demo_riff(8000, 7), render_demo_riff(8000, 2));
  EXPECT_EQ(render_demo_riff(8000, 0).size(), 42667u);  // 8 beats at 90 BPM
}

// Runs `frames` frames of constant input through the player in uneven blocks.
std::vector<StereoFrame> run(DemoRiff& p, std::size_t frames, bool playing, unsigned variant, StereoFrame input = {}) {
  std::vector<StereoFrame> out(frames, input);
  for (std::size_t at = 0; at < frames;) {
    // Blocks of 127 do not divide 864, so the fade ends inside a block: six blocks cover 762
    // frames and the seventh holds frames 762 to 888.
    const std::size_t n = std::min<std::size_t>(127, frames - at);
    demo_riff_mix(p, out.data() + at, n, playing, variant);
    at += n;
  }
  return out;
}

TEST_F(DemoRiffAt48k, switching_on_fades_to_the_riff_over_864_frames_and_off_rewinds) {
  for (unsigned v = 0; v < kDemoRiffVariants; ++v) {
    SCOPED_TRACE(v);
    DemoRiff p = *player_;
    p.current_variant = v;
    const StereoFrame input{0.25f, -0.5f};
    std::vector<StereoFrame> on = run(p, 2000, true, v, input);
    const std::vector<float>& x = loop(v);
    // Half way the input and riff are mixed equally (raised-cosine law).
    EXPECT_NEAR(on[431].left, 0.5f * (input.left + x[431]), 2e-3f);
    EXPECT_NEAR(on[431].right, 0.5f * (input.right + x[431]), 2e-3f);
    // Frame 850 is still inside the fade, so some input must remain; from 864 on the match has to
    // be exact.
    EXPECT_NE(on[850].left, x[850]);
    for (std::size_t i = 864; i < 2000; ++i) {
      ASSERT_EQ(on[i].left, x[i]) << i;
      ASSERT_EQ(on[i].right, x[i]) << i;
    }

    // Off: fades back to the input, then rewinds and leaves the input alone.
    std::vector<StereoFrame> off = run(p, 1000, false, v, input);
    EXPECT_NE(off[0].left, input.left);
    for (std::size_t i = 864; i < 1000; ++i) ASSERT_EQ(off[i].left, input.left) << i;
    EXPECT_EQ(p.position, 0u);
    EXPECT_EQ(p.fade_gain, 0.0f);

    // The next start begins at the first note again.
    std::vector<StereoFrame> again = run(p, 1000, true, v);
    // Compared with x[i], not with a later part of the loop, so a player that merely resumed would
    // fail.
    for (std::size_t i = 900; i < 1000; ++i) ASSERT_EQ(again[i].left, x[i]) << i;
  }
}

TEST_F(DemoRiffAt48k, a_variant_change_rewinds_and_values_above_2_play_variant_2) {
  DemoRiff p = *player_;
  // 5000 frames take the fade past its end. The 300 frames after the change then match variant 2
  // from its first sample, so the change starts no new fade.
  run(p, 5000, true, 0);
  std::vector<StereoFrame> out = run(p, 300, true, 7);
  EXPECT_EQ(p.current_variant, 2u);
  for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(out[i].left, loop(2)[i]) << i;
}

TEST_F(DemoRiffAt48k, silent_player_leaves_input_untouched_and_mixing_is_realtime_safe) {
  DemoRiff p = *player_;
  const StereoFrame input{0.125f, -0.75f};
  std::vector<StereoFrame> frames(1024, input);
  EXPECT_REALTIME_SAFE(demo_riff_mix(p, frames.data(), frames.size(), false, 1));
  for (const StereoFrame& f : frames) {
    ASSERT_EQ(f.left, input.left);
    ASSERT_EQ(f.right, input.right);
  }
  // The four blocks add up to 1248 frames, so the start, the whole 864-frame fade and full
  // playback run under the check.
  EXPECT_REALTIME_SAFE({
    for (std::size_t n : {1u, 96u, 127u, 1024u}) demo_riff_mix(p, frames.data(), n, true, 1);
  });
}

}  // namespace
}  // namespace engine::service::render

/*
 * Runs a stereo low-cut and high-cut pair one frame at a time and checks both the sound and the
 * smoothed values behind it. A pair is built for a sample rate, given an off flag and two
 * frequencies, then fed left and right samples that it overwrites in place. The tests follow each
 * section's enable and coefficient smoothers and its two-entry state through clamping, fading,
 * clearing and decay to zero.
 */
#include "fx-core/filters/cut_filter_pair.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tools/test-support/alloc_guard.hpp"

namespace fl = fx_core::filters;

namespace {

// Gives the one-pole coefficient with the frequency prewarped by the tangent. For 10 Hz at 48000
// Hz, g is about 0.000654 and the result is just below it. The tests compare it with exact
// equality, so the order of operations matters here.
double expected_coefficient(double f, double rate) {
  const double g = std::tan(std::numbers::pi * f / rate);
  return g / (1.0 + g);
}

TEST(CutFilterPair, starts_off_and_passes_bit_exact) {
  auto pair = fl::cut_filter_pair_new(48000.0);
  // The enable fade has a time constant of 12 ms, which is 576 frames at 48000 Hz.
  EXPECT_EQ(pair.low_cut.enable.coefficient, 1.0 - std::exp(-1.0 / (48000.0 * 0.012)));
  for (double x : {0.3, -1.7, 1e-30}) {
    double l = x, r = -x;
    fl::cut_filter_pair_process_both(pair, l, r);
    EXPECT_EQ(l, x);
    EXPECT_EQ(r, -x);
  }
}

TEST(CutFilterPair, frequencies_are_clamped) {
  auto pair = fl::cut_filter_pair_new(48000.0);
  // 5 Hz is raised to 10 Hz and 30000 Hz lowered to 21600 Hz, which is 0.45 of the rate. No frame
  // has run yet, so the current values are already at their targets.
  fl::cut_filter_pair_set(pair, false, 5.0, 30000.0);
  EXPECT_EQ(pair.low_cut.coefficient.current, expected_coefficient(10.0, 48000.0));
  EXPECT_EQ(pair.high_cut.coefficient.current, expected_coefficient(21600.0, 48000.0));
  EXPECT_EQ(pair.low_cut.enable.current, 1.0);
  // Disabling leaves the coefficient target where it was.
  fl::cut_filter_pair_set(pair, true, 0.0, std::nan(""));
  EXPECT_EQ(pair.low_cut.enable.target, 0.0);
  EXPECT_EQ(pair.high_cut.enable.target, 0.0);
  EXPECT_EQ(pair.low_cut.coefficient.target, expected_coefficient(10.0, 48000.0));
}

TEST(CutFilterPair, low_cut_removes_dc_and_high_cut_keeps_it) {
  auto pair = fl::cut_filter_pair_new(48000.0);
  fl::cut_filter_pair_set(pair, false, 100.0, 0.0);
  double l = 0, r = 0;
  // One second is hundreds of time constants of a 100 Hz filter (about 1.6 ms each), so only the
  // settled response is left. The input is loaded again for each frame because processing
  // overwrites it.
  for (int i = 0; i < 48000; ++i) {
    l = r = 1.0;
    fl::cut_filter_pair_process_both(pair, l, r);
  }
  EXPECT_NEAR(l, 0.0, 1e-9);
  auto hc = fl::cut_filter_pair_new(48000.0);
  fl::cut_filter_pair_set(hc, false, 0.0, 100.0);
  for (int i = 0; i < 48000; ++i) {
    l = r = 1.0;
    fl::cut_filter_pair_process_both(hc, l, r);
  }
  EXPECT_NEAR(l, 1.0, 1e-9);
}

TEST(CutFilterPair, switching_off_fades_then_passes_bit_exact) {
  auto pair = fl::cut_filter_pair_new(48000.0);
  fl::cut_filter_pair_set(pair, false, 200.0, 0.0);
  double l = 0, r = 0;
  for (int i = 0; i < 1000; ++i) {
    l = r = 0.5;
    fl::cut_filter_pair_process_both(pair, l, r);
  }
  fl::cut_filter_pair_set(pair, true, 0.0, 0.0);
  // About 12 ms later the section is still fading: the output differs from
  // the input, but by far less than it did.
  int frames = 0;
  // The section counts as off only when its fade has landed on exact zero and its state is
  // cleared; the bit-exact check below depends on both.
  while (pair.low_cut.enable.target != 0.0 || pair.low_cut.enable.current != 0.0 || pair.low_cut.state[0] != 0.0) {
    l = r = 0.5;
    fl::cut_filter_pair_process_both(pair, l, r);
    ++frames;
    // After one time constant about 37 percent of the fade remains, so the output must still
    // differ from the input.
    if (frames == 576) {
      EXPECT_GT(std::fabs(l - 0.5), 0.0);
    }
    // A fade that never lands fails here after one second instead of looping forever.
    ASSERT_LT(frames, 48000);
  }
  // ln(1e10) time constants of 576 frames: about 13263 frames.
  EXPECT_NEAR(frames, 13264, 2);
  l = 0.123456789, r = -0.987654321;
  fl::cut_filter_pair_process_both(pair, l, r);
  EXPECT_EQ(l, 0.123456789);
  EXPECT_EQ(r, -0.987654321);
}

TEST(CutFilterPair, set_without_glide_clears_old_energy) {
  auto pair = fl::cut_filter_pair_new(48000.0);
  fl::cut_filter_pair_set(pair, false, 300.0, 0.0);
  double l = 0, r = 0;
  for (int i = 0; i < 100; ++i) {
    l = r = 0.9;
    fl::cut_filter_pair_process_both(pair, l, r);
  }
  ASSERT_NE(pair.low_cut.state[0], 0.0);
  // The frequency is the same as before, so the cleared state comes from the call itself and not
  // from a changed coefficient.
  fl::cut_filter_pair_set(pair, false, 300.0, 0.0);
  EXPECT_EQ(pair.low_cut.state[0], 0.0);
  EXPECT_EQ(pair.low_cut.state[1], 0.0);
  // First frame of silence after the clear is exactly silent.
  l = r = 0.0;
  fl::cut_filter_pair_process_both(pair, l, r);
  EXPECT_EQ(l, 0.0);
}

TEST(CutFilterPair, tiny_states_flush_to_zero) {
  auto pair = fl::cut_filter_pair_new(48000.0);
  fl::cut_filter_pair_set(pair, false, 0.0, 1000.0);
  double l = 1.0, r = 1.0;
  fl::cut_filter_pair_process_both(pair, l, r);
  int frames = 0;
  // The single frame of 1.0 charged the state, and silence lets it decay. Decay alone would pass
  // through subnormal values, so the loop ends early only if small states are set to zero.
  while (pair.high_cut.state[0] != 0.0) {
    l = r = 0.0;
    fl::cut_filter_pair_process_both(pair, l, r);
    ASSERT_LT(++frames, 100000);
  }
  EXPECT_EQ(pair.high_cut.state[1], 0.0);
}

TEST(CutFilterPair, processing_does_not_allocate) {
  auto pair = fl::cut_filter_pair_new(48000.0);
  double l = 0.1, r = 0.2;
  EXPECT_REALTIME_SAFE({
    fl::cut_filter_pair_set(pair, true, 80.0, 5000.0);
    for (int i = 0; i < 256; ++i) fl::cut_filter_pair_process_both(pair, l, r);
    fl::cut_filter_pair_snap(pair);
  });
}

}  // namespace

/*
 * Checks how peaks between samples are found, by a stereo reconstructor with a 129-entry window
 * and by a shorter mono meter. Both keep past input and a position in it, so a result depends on
 * what was pushed before. The faster routes (vector code, groups of frames, blocks of samples) run
 * beside the plain one on identical input and must agree bit for bit; groups and blocks must also
 * leave the same state behind. Silence, an impulse and a quarter-rate sine pin down absolute
 * readings.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "fx-core/dynamics/true_peak_meter.hpp"
#include "fx-core/dynamics/true_peak_reconstructor.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace dy = fx_core::dynamics;

namespace {

TEST(InterpolationTable, phase_zero_is_a_delay_and_phases_have_unit_gain) {
  const auto& t = dy::interpolation_table();
  // Coefficients are stored tap by tap with the 8 phases side by side. Phase 0 is 1 at the centre
  // tap 64 and 0 elsewhere, so it returns the sample from 64 pushes earlier untouched.
  for (int j = 0; j < dy::kTruePeakTaps; ++j) EXPECT_EQ(t[j * 8], j == 64 ? 1.0f : 0.0f) << j;
  for (int p = 1; p < 8; ++p) {
    double sum = 0.0;
    for (int j = 0; j < dy::kTruePeakTaps; ++j) sum += t[j * 8 + p];
    EXPECT_NEAR(sum, 1.0, 1e-6) << p;
  }
  // Phase 4 interpolates half a sample away from tap 64: sinc(1/2) = 2/pi.
  EXPECT_NEAR(t[64 * 8 + 4], 2.0 / std::numbers::pi, 1e-3);
}

TEST(TruePeakReconstructor, silence_and_a_single_entry_window) {
  auto r = dy::true_peak_reconstructor_new();
  for (int i = 0; i < 129; ++i) {
    const auto b = dy::true_peak_reconstruct(r, {0, 0, 0, 0}, 64);
    EXPECT_EQ(b.left, 0.0f);
    EXPECT_FALSE(b.prev_part || b.mid_part || b.next_part);
  }
  // One entry stays in the window for 129 frames and must read non-zero at each tap. The 300
  // silent frames after it run well past its exit, so a leftover would raise the count.
  int non_zero = 0;
  auto b = dy::true_peak_reconstruct(r, {0.5f, 0.0f, 0.0f, 0.0f}, 129);
  non_zero += b.left != 0.0f;
  EXPECT_EQ(b.right, 0.0f);
  for (int i = 0; i < 300; ++i) {
    b = dy::true_peak_reconstruct(r, {0, 0, 0, 0}, 129);
    if (b.left != 0.0f) ++non_zero;
  }
  EXPECT_EQ(non_zero, 129);
  EXPECT_EQ(r.non_silent_count, 0);
}

TEST(TruePeakReconstructor, flags_follow_the_block_parts) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  auto r = dy::true_peak_reconstructor_new();
  for (int i = 0; i < 200; ++i) {
    const float x = u(rng), y = u(rng);
    // A split of 129 spans the entire window and the second pair is zero, so prev_part is the only
    // flag that may be set.
    const auto b = dy::true_peak_reconstruct(r, {x, y, 0.0f, 0.0f}, 129);  // c = 0, one block
    if (i > 0) {
      EXPECT_TRUE(b.prev_part);
      EXPECT_FALSE(b.mid_part || b.next_part);
    }
  }
  auto s = dy::true_peak_reconstructor_new();
  for (int i = 0; i < 200; ++i) {
    const float x = u(rng);
    const auto b = dy::true_peak_reconstruct(s, {x, x, x, x}, 60);  // a = c
    // By now the 129-entry window is full. A split of 60 falls inside it, and with equal pairs
    // nothing counts as prev_part while both other flags are set.
    if (i > 140) {
      EXPECT_FALSE(b.prev_part);
      EXPECT_TRUE(b.mid_part && b.next_part);
    }
  }
}

TEST(TruePeakReconstructor, simd_paths_match_the_scalar_path) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  std::uniform_real_distribution<float> fade(0.0f, 1.0f);
  for (auto path : {dy::SimdPath::kSse, dy::SimdPath::kAvx}) {
    // A path this processor lacks is skipped; the path check below makes sure the requested one
    // really runs, not a fallback.
    if (!dy::simd_path_supported(path)) continue;
    auto scalar = dy::true_peak_reconstructor_new(dy::SimdPath::kScalar);
    auto fast = dy::true_peak_reconstructor_new(path);
    ASSERT_EQ(fast.path, path);
    // Zeros of both signs, denormals and an infinity (whose windows read
    // NaN) among the noise.
    const float specials[] = {0.0f, -0.0f, 1e-40f, -3e-39f, std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 1500; ++i) {
      // A special value replaces left on one frame in 13, taking the five in turn: 0 at frame 0,
      // -0 at 13, infinity at 52. Right stays finite noise.
      const float al = i % 13 == 0 ? specials[(i / 13) % std::size(specials)] : u(rng), ar = u(rng), f = fade(rng);
      const dy::TruePeakEntry e{al, ar, al * f, ar * f};
      const int split = 1 + i % 129;
      const auto a = dy::true_peak_reconstruct(scalar, e, split);
      const auto b = dy::true_peak_reconstruct(fast, e, split);
      // Bits, not values: NaN never equals itself, and 0 equals -0.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left), std::bit_cast<std::uint32_t>(b.left)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right), std::bit_cast<std::uint32_t>(b.right)) << i;
      ASSERT_EQ(a.prev_part, b.prev_part);
      ASSERT_EQ(a.mid_part, b.mid_part);
      ASSERT_EQ(a.next_part, b.next_part);
    }
  }
}

// A failed ASSERT returns from this helper only, so the calling loop goes on after a mismatch;
// frame labels the failure.
void expect_same_bounds(const dy::TruePeakBounds& a, const dy::TruePeakBounds& b, int frame) {
  ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left), std::bit_cast<std::uint32_t>(b.left)) << frame;
  ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right), std::bit_cast<std::uint32_t>(b.right)) << frame;
  ASSERT_EQ(a.prev_part, b.prev_part) << frame;
  ASSERT_EQ(a.mid_part, b.mid_part) << frame;
  ASSERT_EQ(a.next_part, b.next_part) << frame;
}

// Frames in the limiter's order (split 128 - frame % 128), grouped where
// the group stays in one block, against the frames one by one: through
// noise with an infinity, silent stretches that start and end inside
// groups, and every ring position (129 and the group of 4 are coprime).
TEST(TruePeakReconstructor, grouped_frames_match_frames_one_by_one) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  for (auto path : {dy::SimdPath::kScalar, dy::SimdPath::kSse, dy::SimdPath::kAvx}) {
    if (!dy::simd_path_supported(path)) continue;
    auto single = dy::true_peak_reconstructor_new(path);
    auto grouped = dy::true_peak_reconstructor_new(path);
    std::vector<dy::TruePeakEntry> entries(3000);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The first silence covers frames 153 to 299, and it repeats every 450 frames. Its 147
      // frames outlast the 129-entry window, which therefore empties completely, and 153 is the
      // second frame of the group 152 to 155.
      const bool silent = (i / 150) % 3 == 1 && i % 150 > 2;
      const float al = silent ? 0.0f : (i == 700 ? std::numeric_limits<float>::infinity() : u(rng));
      const float ar = silent ? 0.0f : u(rng);
      const float fade = static_cast<float>(i % 128) / 128.0f;
      entries[i] = {al, ar, al * fade, ar * fade};
    }
    for (int i = 0; i < static_cast<int>(entries.size());) {
      const int split = 128 - i % 128;
      if (i % dy::kTruePeakGroup != 0 || i + dy::kTruePeakGroup > static_cast<int>(entries.size())) {
        expect_same_bounds(dy::true_peak_reconstruct(single, entries[i], split),
                           dy::true_peak_reconstruct(grouped, entries[i], split), i);
        ++i;
        continue;
      }
      dy::TruePeakBounds out[dy::kTruePeakGroup];
      // The group call takes the split of its first frame and lowers it by one per frame. Starting
      // at multiples of 4 in blocks of 128, a group never crosses a block end: at frame 124 the
      // splits are 4, 3, 2 and 1.
      EXPECT_REALTIME_SAFE(dy::true_peak_reconstruct_group(grouped, entries.data() + i, split, out));
      for (int k = 0; k < dy::kTruePeakGroup; ++k) {
        expect_same_bounds(dy::true_peak_reconstruct(single, entries[i + k], split - k), out[k], i + k);
      }
      ASSERT_EQ(grouped.non_silent_count, single.non_silent_count) << i;
      ASSERT_EQ(grouped.position, single.position) << i;
      i += dy::kTruePeakGroup;
    }
    ASSERT_EQ(grouped.ring, single.ring);
  }
}

TEST(TruePeakMeter, readings) {
  auto m = dy::true_peak_meter_new();
  float v = 0.0f;
  for (int i = 0; i < 25; ++i) v = dy::true_peak_meter_push(m, 0.5f);
  EXPECT_NEAR(v, 0.5f, 1e-6f);

  // A quarter-rate sine whose samples miss its crests.
  auto q = dy::true_peak_meter_new();
  // 0.7071 is the sine of 45 degrees, so the crests of 1.0 lie midway between two equal samples.
  const float pattern[4] = {0.7071f, 0.7071f, -0.7071f, -0.7071f};
  float best = 0.0f;
  for (int i = 0; i < 64; ++i) {
    const float r = dy::true_peak_meter_push(q, pattern[i % 4]);
    if (i >= 32) best = std::max(best, r);
  }
  EXPECT_NEAR(best, 1.0f, 0.01f);

  // An impulse reads 0 while on the zero end tap and its own value at the
  // centre tap.
  auto imp = dy::true_peak_meter_new();
  EXPECT_EQ(dy::true_peak_meter_push(imp, 0.9f), 0.0f);
  for (int i = 2; i < 13; ++i) {
    const float r = dy::true_peak_meter_push(imp, 0.0f);
    EXPECT_GT(r, 0.0f) << i;
  }
  EXPECT_NEAR(dy::true_peak_meter_push(imp, 0.0f), 0.9f, 1e-6f);

  // The impulse is still in the window at this point, so a reading of 0 proves that the clear
  // removed it.
  dy::true_peak_meter_clear(imp);
  EXPECT_REALTIME_SAFE(v = dy::true_peak_meter_push(imp, 0.0f));
  EXPECT_EQ(v, 0.0f);
}

// A block of pushes reads the largest of the pushes' readings and leaves
// the meter where they leave it, for lengths around the vector widths and
// the block's inner chunk, with an infinity (NaN phases) and denormals.
TEST(TruePeakMeter, a_block_reads_what_its_pushes_read) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  auto one = dy::true_peak_meter_new();
  auto block = dy::true_peak_meter_new();
  std::vector<float> x(200);
  int sample = 0;
  // Neither meter is cleared between lengths, so a block also starts from the history and position
  // that earlier ones left; sample 300 falls inside the 200-sample block.
  for (std::size_t length : {1u, 7u, 8u, 13u, 64u, 65u, 200u, 3u}) {
    for (std::size_t i = 0; i < length; ++i, ++sample) {
      x[i] = sample == 300 ? std::numeric_limits<float>::infinity() : (sample % 17 == 0 ? 1e-41f : u(rng));
    }
    float expected = 0.0f;
    for (std::size_t i = 0; i < length; ++i) expected = std::max(expected, dy::true_peak_meter_push(one, x[i]));
    float got = 0.0f;
    EXPECT_REALTIME_SAFE(got = dy::true_peak_meter_push_block(block, std::span(x).first(length)));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected)) << length;
    ASSERT_EQ(block.history, one.history) << length;
    ASSERT_EQ(block.position, one.position) << length;
  }
}

}  // namespace

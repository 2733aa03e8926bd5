// Block runs of the room against its frame loop: the same outputs bit for
// bit across rates, settings moved between blocks (size and predelay
// crossfades, coefficient updates, full modulation, no modulation, dry
// mix 0), odd block splits and edge inputs, and the same state afterwards.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fx-core/reverb/room.hpp"
#include "tools/test-support/alloc_guard.hpp"
#include "tools/test-support/noise.hpp"

namespace rv = fx_core::reverb;

namespace {

using AcousticParams = std::array<double, rv::kAcousticRoomParamCount>;

// Noise bursts with silence, impulses and samples the room must clamp.
std::vector<float> edge_signal(std::size_t frames, unsigned seed) {
  // Noise of amplitude 0.5 fills the signal first, and the steps below overwrite parts of it, so
  // their order matters.
  std::vector<float> x = test_signals::uniform_noise(frames, seed, 0.5f);
  for (std::size_t i = frames / 4; i < frames / 2; ++i) x[i] = 0.0f;
  // One third lies inside the silent second quarter, so this impulse stands alone and its response
  // is not hidden by noise.
  x[frames / 3] = 1.0f;
  // Negative zero and the subnormal 1e-40 catch a block path that treats signs or tiny values
  // differently from the frame path; the others test how non-finite and huge samples are handled.
  const float specials[] = {-0.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3e6f,
                            1e-40f};
  // The last special lands at frames / 2 + 265, so the signal must be longer than 530 frames. The
  // shortest one used here has 3200.
  for (std::size_t k = 0; k < std::size(specials); ++k) x[frames / 2 + 53 * k] = specials[k];
  return x;
}

// Block lengths, taken in turn and repeated after the tenth. One round covers 1856 frames, and the
// last block of a run is cut to the frames that remain.
constexpr std::size_t kSplits[] = {1, 7, 128, 64, 333, 2, 256, 61, 4, 1000};

// A parameter change made just before the block with this index is processed. Block 3, for
// example, starts at frame 1 + 7 + 128 = 136. At 8 kHz a run of 3200 frames fills blocks 0 to 19,
// so later moves come into play at the higher rates.
struct Move {
  std::size_t block;
  std::size_t param;
  double value;
};

// One scenario: the start pairs of parameter index and value are written over the defaults before
// the rooms are built, and the moves follow during the run. The name goes into the failure trace.
struct Case {
  std::string name;
  std::vector<std::pair<std::size_t, double>> start;  // changes to the defaults
  std::vector<Move> moves;
};

std::vector<Case> cases() {
  return {
      {"defaults, then size, predelay, decay and ducking moves",
       {},
       {{3, rv::kAcSize, 1.7},
        {12, rv::kAcPredelayMs, 0.0},
        {20, rv::kAcMidDecayS, 4.0},
        {24, rv::kAcDuckDepthDb, 12.0},
        {26, rv::kAcTrebleCrossoverHz, 2000.0},
        {30, rv::kAcSize, 0.5}}},
      {"smallest room, deepest and fastest modulation",
       {{rv::kAcSize, 0.5}, {rv::kAcModDepthMs, 2.0}, {rv::kAcModRateHz, 4.0}, {rv::kAcPredelayMs, 0.3}},
       {{9, rv::kAcModDepthMs, 0.0}, {15, rv::kAcModDepthMs, 1.0}}},
      {"largest room, no modulation, unit widths, no low cut",
       {{rv::kAcSize, 2.0},
        {rv::kAcModDepthMs, 0.0},
        {rv::kAcReflectionWidth, 1.0},
        {rv::kAcTailWidth, 1.0},
        {rv::kAcLowCutHz, 0.0},
        {rv::kAcPredelayMs, 250.0}},
       {{5, rv::kAcPredelayMs, 3.0}}},
      {"dry mix 0, then wet only",
       {{rv::kAcDryWet, 0.0}},
       {{6, rv::kAcDryWet, 1.0}, {8, rv::kAcBassCrossoverHz, 600.0}}},
      {"a non-finite decay keeps every coefficient update running",
       {{rv::kAcMidDecayS, std::numeric_limits<double>::quiet_NaN()}},
       {{7, rv::kAcMidDecayS, 1.5}}},
  };
}

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different, and a
// NaN equals only a NaN with the same bits.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The ASSERT macros need a function that returns void, and a failure leaves only this helper, not
// the test that called it.
void expect_frame_equal(const fx_core::stereo::StereoFrame& want, float left, float right, const char* where,
                        std::size_t i) {
  ASSERT_EQ(bits(left), bits(want.left)) << where << " frame " << i;
  ASSERT_EQ(bits(right), bits(want.right)) << where << " frame " << i;
}

TEST(RoomBlocks, acoustic_block_runs_equal_the_frame_loop) {
  for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 384000.0f}) {
    const auto layout = rv::room_layout(rate).value();
    const std::size_t frames = static_cast<std::size_t>(rate * 0.4f);
    // Different seeds give the two channels different noise, so swapped or mixed-up channels would
    // not go unnoticed.
    const std::vector<float> x = edge_signal(frames, 3), y = edge_signal(frames, 4);
    for (const Case& c : cases()) {
      SCOPED_TRACE(c.name + " at " + std::to_string(rate));
      AcousticParams p = rv::acoustic_room_defaults();
      for (const auto& [i, v] : c.start) p[i] = v;
      // Both rooms start from the same layout and parameters and get the same moves, so a
      // difference can come only from the way the frames are processed.
      rv::RoomReverb by_frame = rv::acoustic_room_new(layout, p);
      rv::RoomReverb by_block = rv::acoustic_room_new(layout, p);
      // The block call works in place, so it gets copies; x and y stay intact as input for the
      // frame loop.
      std::vector<float> left = x, right = y;
      std::size_t at = 0;
      for (std::size_t b = 0; at < frames; ++b) {
        for (const Move& m : c.moves) {
          if (m.block != b) continue;
          p[m.param] = m.value;
          rv::acoustic_room_set_params(by_frame, p);
          rv::acoustic_room_set_params(by_block, p);
        }
        const std::size_t n = std::min(kSplits[b % std::size(kSplits)], frames - at);
        // Created after the moves, the guard counts allocations of the block call alone and is
        // read before the comparisons start.
        test_support::AllocGuard guard;
        rv::room_process_block(by_block, std::span(left).subspan(at, n), std::span(right).subspan(at, n));
        ASSERT_EQ(guard.total(), 0u);
        for (std::size_t i = at; i < at + n; ++i) {
          expect_frame_equal(rv::room_process(by_frame, x[i], y[i]), left[i], right[i], "block", i);
        }
        at += n;
      }
      // Equal states: both go on frame by frame alike.
      for (std::size_t i = 0; i < 3000; ++i) {
        const float l = x[i % frames], r = 0.3f * y[i % frames];
        const fx_core::stereo::StereoFrame a = rv::room_process(by_block, l, r);
        expect_frame_equal(rv::room_process(by_frame, l, r), a.left, a.right, "after", i);
      }
    }
  }
}

TEST(RoomBlocks, room_block_runs_equal_the_frame_loop) {
  auto p = rv::room_defaults();
  const auto layout = rv::room_layout(48000.0f).value();
  rv::RoomReverb by_frame = rv::room_new(layout, p);
  rv::RoomReverb by_block = rv::room_new(layout, p);
  const std::vector<float> x = edge_signal(20000, 5), y = edge_signal(20000, 6);
  std::vector<float> left = x, right = y;
  std::size_t at = 0;
  for (std::size_t b = 0; at < x.size(); ++b) {
    // The size change comes before block 5, at frame 1 + 7 + 128 + 64 + 333 = 533, and must reach
    // both rooms at the same frame.
    if (b == 5) {
      p[rv::kRoomSize] = 1.4;
      rv::room_set_params(by_frame, p);
      rv::room_set_params(by_block, p);
    }
    const std::size_t n = std::min(kSplits[b % std::size(kSplits)], x.size() - at);
    rv::room_process_block(by_block, std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    for (std::size_t i = at; i < at + n; ++i) {
      expect_frame_equal(rv::room_process(by_frame, x[i], y[i]), left[i], right[i], "block", i);
    }
    at += n;
  }
}

}  // namespace

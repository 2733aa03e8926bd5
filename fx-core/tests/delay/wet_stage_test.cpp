#include "fx-core/delay/wet_stage.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::delay {
namespace {

// Blocks give the frames' bits through every state of the glides: settings
// that glide and settle, a side turned off that fades out and clears, a
// width of 0 and one of 2, and blocks that start mid-glide or at rest.
TEST(WetStage, blocks_match_frames_through_glides_and_rests) {
  const auto l = time_space_test::noise(30000, 7), r = time_space_test::noise(30000, 8);
  WetStage frames = wet_stage_new(48000.0);
  wet_stage_set(frames, 120.0, 8000.0, 1.0);
  WetStage blocks = frames;
  struct Change {
    std::size_t at;
    double low_cut_hz, high_cut_hz, width;
  };
  const Change changes[] = {{3000, 400.0, 3000.0, 1.5}, {9000, 0.0, 3000.0, 0.0}, {17000, 80.0, 0.0, 2.0}};
  const std::size_t lengths[] = {1, 64, 300, 7, 1024, 33};
  std::vector<float> bl = l, br = r;
  for (std::size_t at = 0, b = 0; at < l.size(); ++b) {
    const std::size_t n = std::min(lengths[b % std::size(lengths)], l.size() - at);
    for (const Change& c : changes) {
      if (c.at >= at && c.at < at + n) {
        wet_stage_set(frames, c.low_cut_hz, c.high_cut_hz, c.width);
        wet_stage_set(blocks, c.low_cut_hz, c.high_cut_hz, c.width);
      }
    }
    EXPECT_REALTIME_SAFE(wet_stage_process_block(blocks, std::span(bl).subspan(at, n), std::span(br).subspan(at, n)));
    for (std::size_t i = at; i < at + n; ++i) {
      const stereo::StereoFrame y = wet_stage_process(frames, l[i], r[i]);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(bl[i]), std::bit_cast<std::uint32_t>(y.left)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(br[i]), std::bit_cast<std::uint32_t>(y.right)) << i;
    }
    at += n;
  }
  EXPECT_TRUE(filters::cut_section_idle(blocks.filters.high_cut));
  EXPECT_EQ(blocks.filters.low_cut.state, frames.filters.low_cut.state);
}

}  // namespace
}  // namespace fx_core::delay

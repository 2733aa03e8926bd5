/*
 * Checks what callers of the offline renderer rely on: one mono input gives two channels of the
 * same length, with the delay of the true-peak guard already taken out. The render tests start
 * from the default rack and change its guard mode or chain before rendering. Interleaving is
 * checked apart, on plain vectors.
 */
#include "rumble-kiln-engine/service/render/offline.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace engine::service::render {
namespace {

using domain::rack::default_rack_state;
using domain::rack::RackState;

TEST(OfflineRender, output_is_as_long_as_the_input_whatever_the_latency) {
  for (std::size_t n : {std::size_t{0}, std::size_t{10}, std::size_t{3000}}) {
    const std::vector<float> input(n, 0.1f);
    for (auto mode : {fx_core::output::PeakGuardMode::kLive, fx_core::output::PeakGuardMode::kTruePeak}) {
      RackState rack = default_rack_state();
      rack.guard.mode = mode;
      const StereoBuffers out = render_offline(rack, 48000, input);
      EXPECT_EQ(out.left.size(), n);
      EXPECT_EQ(out.right.size(), n);
    }
  }
}

TEST(OfflineRender, true_peak_lookahead_is_removed_so_output_aligns_with_input) {
  RackState rack = default_rack_state();
  // With no modules left, the guard's lookahead is the delay under test, and each impulse must
  // return at its own index with its own level.
  rack.chain = domain::rack::rack_chain_from_kinds({});
  rack.guard.mode = fx_core::output::PeakGuardMode::kTruePeak;
  std::vector<float> input(2000, 0.0f);
  input[100] = 0.5f;
  input[1500] = -0.25f;
  const StereoBuffers out = render_offline(rack, 48000, input);
  ASSERT_EQ(out.left.size(), input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    ASSERT_FLOAT_EQ(out.left[i], input[i]) << i;
    ASSERT_FLOAT_EQ(out.right[i], input[i]) << i;
  }
}

TEST(OfflineRender, interleave_alternates_over_the_common_length) {
  const std::vector<float> left = {1, 2, 3}, right = {-1, -2};
  // The third left sample has no partner and is dropped.
  EXPECT_EQ(interleave_stereo(left, right), (std::vector<float>{1, -1, 2, -2}));
  EXPECT_TRUE(interleave_stereo({}, right).empty());
}

}  // namespace
}  // namespace engine::service::render

/*
 * Checks that the graph node runs one chorus engine per channel, both fed from a single flat
 * parameter list. Parameters go in through the constructor or the setter, frames go through one at
 * a time, and the engines' state is read back by channel index. The list has the same order as
 * ChorusSettings, with voices as a rounded float.
 */
#include <gtest/gtest.h>

#include <vector>

#include "fx-core/modulation/graph_chorus_node.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::modulation {
namespace {

using time_space_test::noise;

TEST(GraphChorusNode, both_channels_follow_one_engine_setting) {
  const std::vector<float> params = {2.0f, 1.5f, 0.6f, 0.4f, 0.5f, 10.0f, 3.0f};
  GraphChorusNode node(params, 44100.0f);
  EXPECT_EQ(node.engine(0).history().length, 2654u);  // ceil(2646) + 8
  const ChorusSettings expected{2, 1.5f, 0.6f, 0.4f, 0.5f, 10.0f, 3.0f};
  EXPECT_EQ(node.engine(1).settings(), expected);

  // One reference engine per channel is needed because an engine keeps its own history. They
  // process the whole signal at once, so the exact match also shows that frame-by-frame and block
  // processing agree.
  ChorusEngine reference(44100.0f, 2654, expected);
  const auto l = noise(3000, 1), r = noise(3000, 2);
  std::vector<float> ref_l = l, ref_r = r;
  reference.process(ref_l);
  ChorusEngine reference_r(44100.0f, 2654, expected);
  reference_r.process(ref_r);
  for (std::size_t i = 0; i < l.size(); ++i) {
    graph_chorus_node_set_params(node, params);  // unchanged: no effect
    const auto [ol, or_] = graph_chorus_node_process(node, l[i], r[i]);
    ASSERT_EQ(ol, ref_l[i]) << i;
    ASSERT_EQ(or_, ref_r[i]) << i;
  }
}

TEST(GraphChorusNode, changes_glide_and_reset_snaps_the_stored_settings) {
  std::vector<float> params = {3.0f, 0.8f, 0.5f, 0.7f, 0.35f, 14.0f, 6.0f};
  GraphChorusNode node(params, 48000.0f);
  node.process(0.1f, 0.1f);
  params[4] = 1.0f;  // dry/wet
  params[0] = 3.6f;  // voices, rounded to 4
  graph_chorus_node_set_params(node, params);
  EXPECT_EQ(node.engine(0).settings().voices, 4u);
  // The voice count is stored at once, but the mix stays at its old value until a frame is
  // processed.
  EXPECT_EQ(node.engine(0).mix(), 0.35f);
  node.process(0.1f, 0.1f);
  EXPECT_GT(node.engine(0).mix(), 0.35f);
  EXPECT_LT(node.engine(0).mix(), 0.5f);
  EXPECT_REALTIME_SAFE(node.reset());
  // Reset finishes the glide at the stored target of 1.0 instead of going back to the mix the node
  // was built with.
  EXPECT_EQ(node.engine(0).mix(), 1.0f);
  EXPECT_EQ(node.engine(1).mix(), 1.0f);
  for (float s : node.engine(0).history().samples) ASSERT_EQ(s, 0.0f);
}

}  // namespace
}  // namespace fx_core::modulation

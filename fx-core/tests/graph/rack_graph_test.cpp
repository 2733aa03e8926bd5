// The rack's single-effect graphs: rates, control pushes by bit pattern,
// glides, the neutral stereo image and no allocation on the audio paths.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/graph/single.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::graph {
namespace {

// Drives each rack effect the way a caller would: build a graph, push a whole control array,
// process frames or a block, reset. The control tests copy last_pushed, edit an entry and apply
// the copy, so the untouched entries match bit for bit and only the edit counts as a change. An
// apply call moves smoother targets at once, and the current values follow as frames are
// processed. The stereo imager has its own builder and block function, so the helper and the
// allocation test branch on it.
std::span<const GraphParamDescriptor> slice(NodeCode code) { return static_param_descriptors(GraphNodeKind::of(code)); }

SingleEffectGraph rack_graph(NodeCode code, float rate) {
  if (code == NodeCode::StereoImager) return stereo_image_graph_new(rate);
  return single_effect_graph_new(code, slice(code), rate);
}

// The rack graphs this build carries.
const NodeCode kRackCodes[] = {NodeCode::DynamicEq, NodeCode::Expander,     NodeCode::EnvelopeFilter,
                               NodeCode::Octave,    NodeCode::AcousticRoom, NodeCode::StereoImager};

TEST(RackGraphBuild, shape_and_rates) {
  struct Rate {
    float in;
    float runs;
  };
  // Zero is raised to 8000 Hz, NaN falls back to 48000, 1e9 is cut to 384000 and a rate in range
  // is kept. NaN needs its own row because ordered comparisons with it are false, so a plain range
  // check can miss it.
  const Rate rates[] = {{0.0f, 8000.0f}, {std::nanf(""), 48000.0f}, {1e9f, 384000.0f}, {44100.0f, 44100.0f}};
  for (const NodeCode code : kRackCodes) {
    for (const auto& r : rates) {
      const auto g = rack_graph(code, r.in);
      EXPECT_EQ(g.runtime.sample_rate_hz, r.runs) << int(code_value(code));
      ASSERT_EQ(g.runtime.nodes.size(), 2u);
      EXPECT_EQ(g.runtime.nodes[1].id, kSingleEffectNode);
      // The output is an index into nodes, whereas kSingleEffectNode is compared with the id
      // stored in that node.
      EXPECT_EQ(g.runtime.output, 1u);
      EXPECT_EQ(g.runtime.total_latency, 0u);
      EXPECT_EQ(g.last_pushed.size(), g.controls.size());
    }
  }
  const auto image = stereo_image_graph_new(48000.0f);
  EXPECT_EQ(image.last_pushed, (std::vector<float>{1, 0, 0, 0, 3500, 0, 0, 0}));
  // The physical limits follow the clamped rate: 0.45 x 8000 Hz.
  const auto low = rack_graph(NodeCode::DynamicEq, 0.0f);
  EXPECT_DOUBLE_EQ(low.runtime.nodes[1].params[0].descriptor.max, 3600.0);
}

TEST(RackGraphControls, only_changed_bits_are_pushed) {
  auto g = rack_graph(NodeCode::DynamicEq, 48000.0f);
  std::vector<float> values(g.last_pushed);
  EXPECT_FALSE(graph_apply_controls13(g, values.data()));  // the defaults are what was pushed
  values[0] = 120.0f;
  EXPECT_TRUE(graph_apply_controls13(g, values.data()));
  EXPECT_FALSE(graph_apply_controls13(g, values.data()));  // same block again: nothing

  // The two zeros compare equal with ==, so a comparison by value would push nothing here. Only
  // the sign bit tells 0x80000000 from 0x00000000.
  values[2] = -0.0f;  // "Static gain" 0 -> -0 differs by bits
  EXPECT_TRUE(graph_apply_controls13(g, values.data()));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  values[1] = nan;  // refused by the graph, but recorded
  EXPECT_FALSE(graph_apply_controls13(g, values.data()));
  // NaN never equals itself, so the check goes through the bits. Recording the refused value is
  // what lets the repeated call below return false.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(g.last_pushed[1]), std::bit_cast<std::uint32_t>(nan));
  // The refusal leaves the smoother on its earlier target, so last_pushed holds what was sent, not
  // what was accepted.
  EXPECT_DOUBLE_EQ(g.runtime.nodes[1].params[1].smoother.target, 2.0);
  EXPECT_FALSE(graph_apply_controls13(g, values.data()));
}

TEST(RackGraphControls, dynamic_eq_frequency_glides_from_its_default_with_12_ms) {
  auto g = rack_graph(NodeCode::DynamicEq, 48000.0f);
  std::vector<float> values(g.last_pushed);
  values[0] = 120.0f;
  ASSERT_TRUE(graph_apply_controls13(g, values.data()));
  const auto& freq = g.runtime.nodes[1].params[0].smoother;
  EXPECT_EQ(freq.current, 2800.0);
  EXPECT_EQ(freq.target, 120.0);
  // 12 ms at 48000 Hz is 576 frames, so each frame closes 1 - exp(-1/576), about 0.173 %, of the
  // remaining distance.
  EXPECT_DOUBLE_EQ(freq.coefficient, 1.0 - std::exp(-1000.0 / (12.0 * 48000.0)));
  for (int i = 0; i < 576; ++i) graph_process_frame(g.runtime, 0.0f, 0.0f);  // one time constant
  // The gap of 2800 - 120 = 2680 has shrunk to 2680 / e, about 985.9, which leaves the frequency
  // near 1105.9 Hz.
  EXPECT_NEAR(freq.current, 120.0 + 2680.0 * std::exp(-1.0), 1e-6);
}

TEST(RackGraphControls, targets_are_clamped_to_the_physical_range) {
  // A control above the graph's range ends at the graph's physical limit
  // (at most 0.45 x rate for the envelope's base cutoff).
  auto g = rack_graph(NodeCode::EnvelopeFilter, 8000.0f);
  std::vector<float> values(g.last_pushed);
  values[0] = 1e6f;
  ASSERT_TRUE(graph_apply_controls18(g, values.data()));
  const auto& base = g.runtime.nodes[1].params[0];
  EXPECT_EQ(base.smoother.target, base.descriptor.max);
  EXPECT_LE(base.descriptor.max, 3600.0);
}

TEST(RackGraphControls, acoustic_room_high_cut_is_limited_by_the_rate) {
  auto g = rack_graph(NodeCode::AcousticRoom, 32000.0f);
  std::vector<float> values(g.last_pushed);
  values[15] = 20000.0f;  // "Wet high cut"
  ASSERT_TRUE(graph_apply_controls18(g, values.data()));
  // The requested 20000 Hz exceeds 0.45 x 32000 = 14400, so the target stops there.
  EXPECT_DOUBLE_EQ(g.runtime.nodes[1].params[15].smoother.target, 14400.0);
}

TEST(RackGraphImage, neutral_stereo_image_is_bit_exact) {
  auto g = stereo_image_graph_new(48000.0f);
  std::vector<float> left, right;
  for (int i = 0; i < 1024; ++i) {
    left.push_back(0.7f * std::sin(0.013f * float(i)) + 1e-30f * float(i));
    right.push_back(-0.3f * std::cos(0.021f * float(i)));
  }
  const auto l0 = left, r0 = right;
  stereo_image_process_block(g, left, right);
  EXPECT_EQ(left, l0);
  EXPECT_EQ(right, r0);
  // Width 0 makes it mono once the width has glided there.
  std::vector<float> values(g.last_pushed);
  values[0] = 0.0f;
  ASSERT_TRUE(graph_apply_controls8(g, values.data()));
  graph_reset(g.runtime);
  // The buffers need no refill: the neutral pass above left them equal to the input.
  stereo_image_process_block(g, left, right);
  EXPECT_NEAR(left[1000], right[1000], 1e-6f);
}

TEST(RackGraphRealtime, apply_process_and_reset_never_allocate) {
  for (const NodeCode code : kRackCodes) {
    auto g = rack_graph(code, 48000.0f);
    std::vector<float> values(g.last_pushed);
    std::vector<float> left(127, 0.25f), right(127, -0.25f);
    // The guard starts after the graph and the buffers exist, so their construction is not
    // counted.
    test_support::AllocGuard guard;
    // One representable step up changes the bits of each control, so the apply call has real work
    // to do instead of skipping equal values.
    for (auto& v : values) v = std::nextafter(v, 1e9f);
    graph_apply_controls(g, values);
    if (code == NodeCode::StereoImager) {
      stereo_image_process_block(g, left, right);
    } else {
      for (std::size_t i = 0; i < left.size(); ++i) graph_process_frame(g.runtime, left[i], right[i]);
    }
    graph_reset(g.runtime);
    EXPECT_EQ(guard.total(), 0u) << int(code_value(code));
  }
}

}  // namespace
}  // namespace fx_core::graph

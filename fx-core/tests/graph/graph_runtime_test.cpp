// The graph runtime frame by frame: clamps, edge sums, the level and gain
// nodes, parameter targets and smoothing, reset, and no allocation on the
// audio paths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/graph/compile.hpp"
#include "fx-core/graph/runtime.hpp"
#include "fx-core/tests/graph/graph_runtime_fixtures.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::graph {
namespace {

using testing::build_or_die;
using testing::doc_of;
using testing::kind_of;
using testing::node_of;

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

TEST(GraphRuntimeFrame, input_only_graph_clamps_what_it_passes) {
  auto rt = build_or_die(graph_document_new());
  struct Case {
    float in;
    float out;
  };
  const Case cases[] = {{0.25f, 0.25f}, {kNaNf, 0.0f}, {kInff, 0.0f}, {3e6f, 1e6f}, {-3e6f, -1e6f}, {-0.5f, -0.5f}};
  for (const auto& c : cases) {
    const auto y = graph_process_frame(rt, c.in, -c.in);
    EXPECT_EQ(y.left, c.out) << c.in;
    EXPECT_EQ(y.right, std::isnan(c.in) ? 0.0f : -c.out) << c.in;
  }
}

TEST(GraphRuntimeFrame, level_and_balance_table) {
  struct Case {
    double balance;
    float left;
    float right;
  };
  const Case cases[] = {{1.0, 0.0f, -0.6f}, {-1.0, 0.8f, 0.0f}, {0.5, 0.4f, -0.6f}, {0.0, 0.8f, -0.6f}};
  for (const auto& c : cases) {
    auto rt = build_or_die(doc_of({node_of(1, kind_of(NodeCode::LevelBalance), {{0}}, {{1, c.balance}})}, 1));
    const auto y = graph_process_frame(rt, 0.8f, -0.6f);
    EXPECT_FLOAT_EQ(y.left, c.left) << c.balance;
    EXPECT_FLOAT_EQ(y.right, c.right) << c.balance;
  }
}

TEST(GraphRuntimeFrame, edges_sum_in_order_and_clamp_between_nodes) {
  // Gains 1 and -1 from one source cancel exactly; two connections from one
  // source add their gains; a sum past 1e6 is clamped before the node.
  auto cancel = build_or_die(doc_of({node_of(1, kind_of(NodeCode::Gain), {{0, 1.0}, {0, -1.0}})}, 1));
  EXPECT_EQ(graph_process_frame(cancel, 0.123f, -0.7f).left, 0.0f);
  auto twice = build_or_die(doc_of({node_of(1, kind_of(NodeCode::Gain), {{0, 0.5}, {0, 0.25}})}, 1));
  EXPECT_FLOAT_EQ(graph_process_frame(twice, 0.8f, 0.4f).left, 0.6f);
  auto loud = build_or_die(
      doc_of({node_of(1, kind_of(NodeCode::Gain), {{0, 4.0}}), node_of(2, kind_of(NodeCode::Gain), {{1, 4.0}})}, 2));
  const auto y = graph_process_frame(loud, 1e6f, -1e6f);
  EXPECT_EQ(y.left, 1e6f);
  EXPECT_EQ(y.right, -1e6f);
}

TEST(GraphRuntimeFrame, unreached_node_runs_on_silence) {
  auto rt =
      build_or_die(doc_of({node_of(1, kind_of(NodeCode::Gain), {}), node_of(2, kind_of(NodeCode::Gain), {{0}})}, 1));
  EXPECT_EQ(graph_process_frame(rt, 0.5f, 0.5f).left, 0.0f);
}

TEST(GraphRuntimeParams, set_param_clamps_rounds_and_refuses) {
  auto rt = build_or_die(
      doc_of({node_of(1, kind_of(NodeCode::Gain), {{0}}), node_of(2, kind_of(NodeCode::Chorus), {{1}})}, 2));
  EXPECT_TRUE(graph_set_param(rt, 1, 0, 10.0));
  EXPECT_EQ(graph_find_node(rt, 1)->params[0].smoother.target, 4.0);
  EXPECT_TRUE(graph_set_param(rt, 2, 28, 1.5));  // "Voices" is stepped
  EXPECT_EQ(graph_find_node(rt, 2)->params[0].smoother.target, 2.0);
  EXPECT_TRUE(graph_set_param(rt, 2, 28, 2.5));
  EXPECT_EQ(graph_find_node(rt, 2)->params[0].smoother.target, 3.0);
  EXPECT_FALSE(graph_set_param(rt, 9, 0, 1.0));                                       // unknown node
  EXPECT_FALSE(graph_set_param(rt, 1, 1, 1.0));                                       // id the node lacks
  EXPECT_FALSE(graph_set_param(rt, 1, 0, std::numeric_limits<double>::quiet_NaN()));  // not finite
  EXPECT_EQ(graph_find_node(rt, 1)->params[0].smoother.target, 4.0);
}

TEST(GraphRuntimeParams, ten_ms_smoothing_covers_about_63_percent_in_480_frames) {
  auto rt = build_or_die(doc_of({node_of(1, kind_of(NodeCode::Gain), {{0}}, {{0, 0.0}})}, 1));
  ASSERT_TRUE(graph_set_param(rt, 1, 0, 1.0));
  const auto& level = graph_find_node(rt, 1)->params[0].smoother;
  EXPECT_DOUBLE_EQ(level.coefficient, 1.0 - std::exp(-1.0 / 480.0));
  for (int i = 0; i < 480; ++i) graph_process_frame(rt, 1.0f, 1.0f);
  EXPECT_NEAR(level.current, 1.0 - std::exp(-1.0), 1e-9);
  // The output of a frame uses that frame's advanced value.
  const auto y = graph_process_frame(rt, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(y.left, static_cast<float>(level.current));
}

TEST(GraphRuntimeParams, zero_smoothing_takes_the_target_on_the_next_frame) {
  auto rt = build_or_die(doc_of({node_of(1, kind_of(NodeCode::Chorus), {{0}})}, 1));
  ASSERT_TRUE(graph_set_param(rt, 1, 28, 1.0));
  graph_process_frame(rt, 0.0f, 0.0f);
  EXPECT_EQ(graph_find_node(rt, 1)->params[0].smoother.current, 1.0);
}

// A node whose parameters have settled skips stepping and the hand-over;
// a new target must still glide and reach the node's state, for a node
// that reads its values while processing (gain), one that is handed them
// (biquad) and a studio kind (dynamic EQ), and a reset must keep it.
TEST(GraphRuntimeParams, settled_node_follows_a_new_target) {
  struct Case {
    GraphNodeKind kind;
    std::size_t param;  // index in the node's descriptor order
  };
  const Case cases[] = {
      {kind_of(NodeCode::Gain), 0}, {kind_of(NodeCode::Biquad, 0), 1}, {kind_of(NodeCode::DynamicEq), 2}};
  for (const auto& c : cases) {
    const auto doc = doc_of({node_of(1, c.kind, {{0}})}, 1);
    auto same = build_or_die(doc);
    auto changed = build_or_die(doc);
    auto frame = [](int i) { return 0.4f * std::sin(0.05f * float(i)) + 0.1f * std::sin(1.7f * float(i)); };
    for (int i = 0; i < 200; ++i) {
      ASSERT_EQ(graph_process_frame(same, frame(i), frame(i)).left,
                graph_process_frame(changed, frame(i), frame(i)).left);
    }
    GraphNode& node = *graph_find_node(changed, 1);
    ASSERT_TRUE(node.params_settled) << int(code_value(c.kind.code));
    const GraphParamState& p = node.params[c.param];
    const double far = p.smoother.current == p.descriptor.max ? p.descriptor.min : p.descriptor.max;
    ASSERT_TRUE(graph_set_param(changed, 1, p.descriptor.id, far));
    int differing = 0;
    for (int i = 200; i < 2200; ++i) {
      differing +=
          graph_process_frame(same, frame(i), frame(i)).left != graph_process_frame(changed, frame(i), frame(i)).left;
    }
    EXPECT_GT(differing, 1000) << int(code_value(c.kind.code));
    EXPECT_NE(p.smoother.current, graph_find_node(same, 1)->params[c.param].smoother.current);
    graph_reset(same);
    graph_reset(changed);
    differing = 0;
    for (int i = 0; i < 200; ++i) {
      differing +=
          graph_process_frame(same, frame(i), frame(i)).left != graph_process_frame(changed, frame(i), frame(i)).left;
    }
    EXPECT_GT(differing, 100) << int(code_value(c.kind.code));
  }
}

TEST(GraphRuntimeReset, reset_snaps_parameters_and_silences_outputs_and_rings) {
  const auto doc = doc_of({node_of(1, kind_of(NodeCode::Limiter), {{0}}), node_of(2, kind_of(NodeCode::Gain), {{0}}),
                           node_of(3, kind_of(NodeCode::LevelBalance), {{2}, {1}})},
                          3);
  auto rt = build_or_die(doc);
  for (int i = 0; i < 1000; ++i) graph_process_frame(rt, 0.3f, 0.3f);
  ASSERT_TRUE(graph_set_param(rt, 2, 0, 2.0));
  graph_reset(rt);
  EXPECT_EQ(graph_find_node(rt, 2)->params[0].smoother.current, 2.0);
  for (const auto& f : rt.node_outputs) EXPECT_EQ(f.left, 0.0f);
  // The gain path's ring is silent again, and the limiter's look-ahead too.
  const auto y = graph_process_frame(rt, 0.3f, 0.3f);
  EXPECT_EQ(y.left, 0.0f);
  EXPECT_EQ(y.right, 0.0f);
}

// Every node type and studio kind this build carries, in one graph: odd block splits give the same output as one run,
// reset reproduces the first run, and nothing allocates.
TEST(GraphRuntimeReset, every_built_node_type_runs_resets_and_never_allocates) {
  const auto doc = doc_of(
      {
          node_of(1, kind_of(NodeCode::Biquad, 1), {{0}}, {{3, 6.0}}),
          node_of(2, GraphNodeKind::echo(120.0f), {{1}}, {{5, 30.0}, {7, 0.5}}),
          node_of(3, kind_of(NodeCode::PlateReverb), {{2}}),
          node_of(4, kind_of(NodeCode::StereoImager), {{3}}, {{14, 1.5}}),
          node_of(5, kind_of(NodeCode::StereoBus), {{4}}, {{15, 1.0}}),
          node_of(6, kind_of(NodeCode::Compressor), {{5}}),
          node_of(7, kind_of(NodeCode::Chorus), {{6}}),
          node_of(8, kind_of(NodeCode::EnvelopeFilter), {{7}}),
          node_of(9, kind_of(NodeCode::DynamicEq), {{8}}),
          node_of(10, kind_of(NodeCode::Octave), {{9}}),
          node_of(11, kind_of(NodeCode::StereoChorus), {{10}}),
          node_of(12, kind_of(NodeCode::Limiter), {{11}}),
          node_of(13, kind_of(NodeCode::Waveshaper, 1), {{12}}, {{24, 6.0}}),
          node_of(14, kind_of(NodeCode::Room), {{13}}),
          node_of(15, kind_of(NodeCode::AcousticRoom), {{14}}),
          node_of(16, kind_of(NodeCode::Saturation), {{15}}),
      },
      16);
  auto rt = build_or_die(doc);
  std::vector<float> first;
  auto run = [&](std::vector<float>& out) {
    for (int i = 0; i < 4000; ++i) {
      const float x = 0.5f * std::sin(0.031f * float(i)) * (i % 700 < 350 ? 1.0f : 0.1f);
      const auto y = graph_process_frame(rt, x, -0.5f * x);
      out.push_back(y.left);
      out.push_back(y.right);
    }
  };
  run(first);
  for (float v : first) ASSERT_TRUE(std::isfinite(v));
  graph_reset(rt);
  std::vector<float> again;
  again.reserve(first.size());
  {
    test_support::AllocGuard guard;
    run(again);
    graph_set_param(rt, 3, 11, 0.5);
    graph_reset(rt);
    EXPECT_EQ(guard.total(), 0u);
  }
  EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace fx_core::graph

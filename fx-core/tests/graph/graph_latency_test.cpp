// Latency plans: which inputs get compensating rings, the total at the
// output, and how a ring delays and clears.
#include <gtest/gtest.h>

#include <vector>

#include "fx-core/graph/compile.hpp"
#include "fx-core/graph/latency.hpp"
#include "fx-core/tests/graph/graph_runtime_fixtures.hpp"

namespace fx_core::graph {
namespace {

using testing::doc_of;
using testing::kind_of;
using testing::node_of;

LatencyPlan plan_of(const GraphDocument& doc) {
  const auto v = validate_graph_document(doc);
  EXPECT_TRUE(v.has_value());
  return plan_latency_compensation(doc, *v);
}

TEST(GraphLatencyPlan, node_latencies_by_kind) {
  EXPECT_EQ(node_latency_frames(kind_of(NodeCode::Saturation)), 42u);
  EXPECT_EQ(node_latency_frames(kind_of(NodeCode::HarmonicDrive)), 42u);
  EXPECT_EQ(node_latency_frames(kind_of(NodeCode::Limiter)), 384u);
  const std::vector<std::uint64_t> lookahead = {0, 96, 240, 480};
  for (std::uint8_t flag = 0; flag < 4; ++flag) {
    EXPECT_EQ(node_latency_frames(kind_of(NodeCode::Expander, flag)), lookahead[flag]);
  }
  EXPECT_EQ(node_latency_frames(kind_of(NodeCode::Expander, 9)), 480u);  // as the expander reads it
  EXPECT_EQ(node_latency_frames(kind_of(NodeCode::Gain)), 0u);
  EXPECT_EQ(node_latency_frames(kind_of(NodeCode::Compressor)), 0u);
}

TEST(GraphLatencyPlan, single_path_through_a_limiter_needs_no_ring) {
  const auto plan = plan_of(doc_of({node_of(1, kind_of(NodeCode::Limiter), {{0}})}, 1));
  EXPECT_EQ(plan.total_latency, 384u);
  for (const auto& delays : plan.input_delays) EXPECT_TRUE(delays.empty());
}

TEST(GraphLatencyPlan, parallel_paths_are_aligned_at_the_node_that_sums_them) {
  // Input feeds a limiter (1) and a gain (2); the level node (3) sums both,
  // listing the gain first.
  const auto doc = doc_of({node_of(1, kind_of(NodeCode::Limiter), {{0}}), node_of(2, kind_of(NodeCode::Gain), {{0}}),
                           node_of(3, kind_of(NodeCode::LevelBalance), {{2}, {1}})},
                          3);
  const auto plan = plan_of(doc);
  EXPECT_EQ(plan.input_delays[3], (std::vector<std::uint64_t>{384, 0}));
  EXPECT_TRUE(plan.input_delays[1].empty());
  EXPECT_TRUE(plan.input_delays[2].empty());
  EXPECT_EQ(plan.total_latency, 384u);
}

TEST(GraphLatencyPlan, series_latencies_add_up) {
  const auto doc =
      doc_of({node_of(1, kind_of(NodeCode::Saturation), {{0}}), node_of(2, kind_of(NodeCode::Limiter), {{1}})}, 2);
  EXPECT_EQ(plan_of(doc).total_latency, 426u);
}

TEST(GraphLatencyPlan, latency_free_graphs_have_an_empty_plan) {
  // An expander without look-ahead is latency-free; a node fed twice by one
  // source gets no ring either.
  const auto doc = doc_of(
      {node_of(1, kind_of(NodeCode::Expander, 0), {{0}}), node_of(2, kind_of(NodeCode::Gain), {{1}, {1, 0.5}})}, 2);
  const auto plan = plan_of(doc);
  EXPECT_EQ(plan.total_latency, 0u);
  for (const auto& delays : plan.input_delays) EXPECT_TRUE(delays.empty());

  const auto twice =
      doc_of({node_of(1, kind_of(NodeCode::Limiter), {{0}}), node_of(2, kind_of(NodeCode::Gain), {{1}, {1, 0.5}})}, 2);
  const auto twice_plan = plan_of(twice);
  EXPECT_TRUE(twice_plan.input_delays[2].empty());
  EXPECT_EQ(twice_plan.total_latency, 384u);
}

TEST(GraphLatencyPlan, ring_delays_by_its_length_and_clears_to_silence) {
  DelayRing ring(3);
  std::vector<float> out;
  for (int i = 1; i <= 5; ++i) out.push_back(ring.exchange({float(i), -float(i)}).left);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 1, 2}));
  ring.clear();
  EXPECT_EQ(ring.exchange({9, 9}).left, 0.0f);
  DelayRing none(0);
  EXPECT_FALSE(none.has_buffer());
  EXPECT_EQ(none.exchange({4, 5}).right, 5.0f);
}

TEST(GraphLatencyPlan, compensated_graph_aligns_the_dry_path_with_the_limiter) {
  // A limiter far below its ceiling passes the signal 384 frames late; the
  // gain path, ringed by 384 frames, arrives together with it.
  const auto doc = doc_of({node_of(1, kind_of(NodeCode::Limiter), {{0}}), node_of(2, kind_of(NodeCode::Gain), {{0}}),
                           node_of(3, kind_of(NodeCode::LevelBalance), {{2, 1.0}, {1, -1.0}})},
                          3);
  auto rt = testing::build_or_die(doc);
  EXPECT_EQ(rt.total_latency, 384u);
  float worst = 0.0f;
  for (int i = 0; i < 2000; ++i) {
    const float x = 0.01f * std::sin(0.01f * float(i));
    const auto y = graph_process_frame(rt, x, x);
    worst = std::max(worst, std::fabs(y.left));
  }
  EXPECT_LT(worst, 1e-6f);
}

}  // namespace
}  // namespace fx_core::graph

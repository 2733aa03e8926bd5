// Validation and compilation of graph documents: every error in the order
// the checks run, the node and connection limits, the processing order, the
// sample-memory budget and the kinds this build can run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fx-core/graph/compile.hpp"
#include "fx-core/tests/graph/graph_runtime_fixtures.hpp"

namespace fx_core::graph {
namespace {

using testing::doc_of;
using testing::Edge;
using testing::kind_of;
using testing::node_of;

// Builds small graph documents in code and checks what validation, compilation and the full
// runtime build make of them. The validation tests call validate_graph_document, which takes no
// sample rate, and compare the exact error or the resulting order and indices. The build tests
// pass a rate to compile_graph or build_graph_runtime, where the rate limits, the sample-memory
// budget and the rate-dependent parameter values come in. Node 0 is the stereo input at document
// index 0, unless a case removes it on purpose.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The text is part of the compared error, so a reworded message fails the tests just as a wrong
// check would.
GraphError invalid(std::string_view text) { return GraphError::invalid(text); }
GraphError variant(GraphErrorKind k) { return GraphError::of(k); }

// In the edge lists {{0}, {2}} is two connections at gain 1, while {{0, 4.01}} is one connection
// from node 0 at gain 4.01. In the parameter list {{0, 4.5}} sets parameter id 0 to 4.5.
DocumentNode gain_node(NodeId id, std::initializer_list<Edge> edges,
                       std::initializer_list<std::pair<ParamId, double>> params = {}) {
  return node_of(id, kind_of(NodeCode::Gain), edges, params);
}

struct InvalidCase {
  // Printed on failure, but the loop below also matches one of these strings to alter its
  // document, so renaming that case alone would change what it tests.
  const char* what;
  GraphDocument doc;
  // An empty invalid text marks a document that must pass validation.
  GraphError error;
};

TEST(GraphCompileValidation, each_invalid_document_gives_its_exact_error) {
  GraphDocument no_nodes;
  // A supported version lets this document get past the version check, so the empty node list is
  // what fails.
  no_nodes.schema_version = 1;
  GraphDocument two_inputs = doc_of({node_of(5, kind_of(NodeCode::StereoInput))}, 0);
  GraphDocument no_input = doc_of({gain_node(1, {})}, 1);
  // The input is the first node because doc_of appends after it. The gain has no edges, so nothing
  // refers to the removed id 0.
  no_input.nodes.erase(no_input.nodes.begin());

  const std::vector<InvalidCase> cases = {
      {"version 0", doc_of({}, 0, 0), variant(GraphErrorKind::UnsupportedVersion)},
      {"version 4", doc_of({}, 0, 4), variant(GraphErrorKind::UnsupportedVersion)},
      {"version 19", doc_of({}, 0, 19), variant(GraphErrorKind::UnsupportedVersion)},
      {"no nodes", no_nodes, variant(GraphErrorKind::TooLarge)},
      {"node above the version", doc_of({node_of(1, kind_of(NodeCode::StereoImager), {{0}})}, 1, 1),
       variant(GraphErrorKind::UnsupportedVersion)},
      {"parameter above the version", doc_of({node_of(1, kind_of(NodeCode::StereoImager), {{0}}, {{3, 0.0}})}, 1, 17),
       variant(GraphErrorKind::UnsupportedVersion)},
      {"duplicate identity", doc_of({gain_node(1, {{0}}), gain_node(1, {{0}})}, 1), invalid("duplicate node identity")},
      {"echo capacity 0.5", doc_of({node_of(1, GraphNodeKind::echo(0.5f), {{0}})}, 1),
       invalid("echo capacity must be1..=5000ms")},
      {"echo capacity NaN", doc_of({node_of(1, GraphNodeKind::echo(std::nanf("")), {{0}})}, 1),
       invalid("echo capacity must be1..=5000ms")},
      {"echo capacity 6000", doc_of({node_of(1, GraphNodeKind::echo(6000.0f), {{0}})}, 1),
       invalid("echo capacity must be1..=5000ms")},
      {"phaser 1 stage", doc_of({node_of(1, GraphNodeKind::phaser(1), {{0}})}, 1),
       invalid("phaser stages must be 2..=12")},
      {"phaser 13 stages", doc_of({node_of(1, GraphNodeKind::phaser(13), {{0}})}, 1),
       invalid("phaser stages must be 2..=12")},
      {"gain on a lowpass", doc_of({node_of(1, kind_of(NodeCode::Biquad, 3), {{0}}, {{3, 1.0}})}, 1),
       invalid("parameter does not belong to node")},
      {"level above 4", doc_of({gain_node(1, {{0}}, {{0, 4.5}})}, 1), invalid("physical parameter outside domain")},
      {"level NaN", doc_of({gain_node(1, {{0}}, {{0, kNaN}})}, 1), invalid("physical parameter outside domain")},
      {"stepped 2.5", doc_of({node_of(1, kind_of(NodeCode::Chorus), {{0}}, {{28, 2.5}})}, 1),
       invalid("physical parameter outside domain")},
      {"echo delay above capacity", doc_of({node_of(1, GraphNodeKind::echo(200.0f), {{0}}, {{5, 201.0}})}, 1),
       invalid("physical parameter outside domain")},
      {"frequency above 0.45 rate is not a validation error",
       doc_of({node_of(1, kind_of(NodeCode::Biquad), {{0}}, {{2, 30000.0}})}, 1, 1), invalid("")},
      {"input with a connection", doc_of({}, 0, 1), invalid("input node cannot receive connections")},
      {"two inputs", two_inputs, invalid("graph requires exactly one stereo input")},
      {"no input", no_input, invalid("graph requires exactly one stereo input")},
      {"unknown output", doc_of({gain_node(1, {{0}})}, 9), invalid("unknown output identity")},
      {"gain 4.01", doc_of({gain_node(1, {{0, 4.01}})}, 1), invalid("connection gain outside-4..=4")},
      {"gain NaN", doc_of({gain_node(1, {{0, kNaN}})}, 1), invalid("connection gain outside-4..=4")},
      {"unknown source", doc_of({gain_node(1, {{7}})}, 1), invalid("unknown connection source")},
      {"self connection", doc_of({gain_node(1, {{1}})}, 1), invalid("graph contains a cycle")},
      {"two-node cycle", doc_of({gain_node(1, {{0}, {2}}), gain_node(2, {{1}})}, 2), invalid("graph contains a cycle")},
  };
  for (const auto& c : cases) {
    GraphDocument doc = c.doc;
    // doc_of creates the input itself and takes no edges for it, so the connection is added to the
    // copy here. The gain comes first in this initialiser and the source second, the reverse of
    // Edge.
    if (std::string_view(c.what) == "input with a connection") doc.nodes[0].connections.push_back({1.0, 0});
    const auto r = validate_graph_document(doc);
    if (c.error == invalid("")) {
      EXPECT_TRUE(r.has_value()) << c.what;
      continue;
    }
    // Has to be an ASSERT: the next line reads the error, which exists only when validation
    // failed.
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what << ": " << graph_error_text(r.error());
  }
}

TEST(GraphCompileValidation, checks_run_in_order_and_the_first_failure_wins) {
  // A duplicate identity comes before a bad gain on a later node, and a bad
  // gain before an unknown source on the same connection list.
  auto doc = doc_of({gain_node(1, {{0, 9.0}}), gain_node(1, {{0}})}, 1);
  // The bad gain sits on the first of the two nodes, yet the duplicate is reported, so identities
  // are checked across the nodes before connection gains.
  EXPECT_EQ(validate_graph_document(doc).error(), invalid("duplicate node identity"));
  doc = doc_of({gain_node(1, {{0, 9.0}}), gain_node(2, {{42}})}, 9);
  // Three faults compete here: output 9, gain 9.0 and source 42. The output is checked before the
  // connections.
  EXPECT_EQ(validate_graph_document(doc).error(), invalid("unknown output identity"));
  doc = doc_of({gain_node(1, {{42}, {0, 9.0}})}, 1);
  // Connections are checked one after another in list order: source 42 in the first entry is
  // reported before gain 9.0 in the second.
  EXPECT_EQ(validate_graph_document(doc).error(), invalid("unknown connection source"));
}

TEST(GraphCompileValidation, versions_three_and_five_pass_four_does_not) {
  // A gain node passes at each of these versions, so the version number alone decides the result.
  for (const std::uint32_t v : {1u, 2u, 3u, 5u, 17u, 18u}) {
    EXPECT_TRUE(validate_graph_document(doc_of({gain_node(1, {{0}})}, 1, v)).has_value()) << v;
  }
  EXPECT_EQ(validate_graph_document(doc_of({gain_node(1, {{0}})}, 1, 4)).error(),
            variant(GraphErrorKind::UnsupportedVersion));
}

TEST(GraphCompileValidation, node_and_connection_limits_on_both_sides) {
  // The count includes the input: chain(64) is node 0 plus gains 1 to 63, each fed by the one
  // before. With 65 nodes there are only 64 connections, so the connection limit cannot be what
  // refuses it.
  auto chain = [](std::size_t nodes) {
    GraphDocument d = graph_document_new();
    for (NodeId id = 1; id < nodes; ++id) d.nodes.push_back(gain_node(id, {{id - 1}}));
    return d;
  };
  EXPECT_TRUE(validate_graph_document(chain(64)).has_value());
  EXPECT_EQ(validate_graph_document(chain(65)).error(), variant(GraphErrorKind::TooLarge));

  auto fan = [](std::size_t connections) {
    GraphDocument d = graph_document_new();
    for (NodeId id = 1; id <= 4; ++id) {
      DocumentNode n = gain_node(id, {});
      // Spreads the connections over four nodes and gives the remainder to the lowest ids. For 257
      // that is 65 for node 1 and 64 for each of the others. Five nodes in total keep the node
      // limit out of play.
      for (std::size_t k = 0; k < connections / 4 + (id <= connections % 4 ? 1 : 0); ++k) {
        n = graph_node_connect(std::move(n), 0, 0.25);
      }
      d.nodes.push_back(n);
    }
    return d;
  };
  EXPECT_TRUE(validate_graph_document(fan(256)).has_value());
  EXPECT_EQ(validate_graph_document(fan(257)).error(), variant(GraphErrorKind::TooLarge));
}

TEST(GraphCompileValidation, ready_nodes_are_ordered_by_identity_not_document_position) {
  // Nodes 7 and 3 both become ready once the input is done. Node 3 goes first for its lower id
  // although it stands later in the document, and node 9 waits for both.
  const auto doc = doc_of({gain_node(7, {{0}}), gain_node(3, {{0}}), gain_node(9, {{7}, {3}})}, 9);
  const auto v = validate_graph_document(doc);
  ASSERT_TRUE(v.has_value());
  // Document indices: 0 input, 1 node 7, 2 node 3, 3 node 9.
  EXPECT_EQ(v->order, (std::vector<std::size_t>{0, 2, 1, 3}));
  // The output is a document index too: 3, not the identity 9.
  EXPECT_EQ(v->output, 3u);
  ASSERT_EQ(v->inputs[3].size(), 2u);
  // Sources keep the order of the connection list, 7 then 3, and not the processing order.
  EXPECT_EQ(v->inputs[3][0].source, 1u);
  EXPECT_EQ(v->inputs[3][1].source, 2u);
}

TEST(GraphCompileValidation, unreachable_nodes_are_kept_and_ordered) {
  // Node 2 has no connections and does not lead to output 1. It still gets a place, after node 1
  // by identity, and so comes out as index 1 behind index 2.
  const auto v = validate_graph_document(doc_of({gain_node(2, {}), gain_node(1, {{0}})}, 1));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->order, (std::vector<std::size_t>{0, 2, 1}));
}

TEST(GraphCompileBuild, rate_is_checked_at_compile_time) {
  const auto doc = doc_of({gain_node(1, {{0}})}, 1);
  // NaN compares false against both limits, so a plain range test written as two rejections would
  // let it through. The finite values lie one hertz outside the range.
  for (const float rate : {7999.0f, 384001.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(compile_graph(doc, rate).error(), variant(GraphErrorKind::InvalidSampleRate)) << rate;
  }
  EXPECT_TRUE(compile_graph(doc, 8000.0f).has_value());
  EXPECT_TRUE(compile_graph(doc, 384000.0f).has_value());
}

TEST(GraphCompileBuild, history_budget_of_long_echoes_at_the_highest_rate) {
  auto echoes = [](NodeId count) {
    GraphDocument d = graph_document_new();
    // Each echo hangs directly on the input and only echo 1 is the output, so echoes that are
    // never heard count towards the budget as well.
    for (NodeId id = 1; id <= count; ++id) d.nodes.push_back(node_of(id, GraphNodeKind::echo(5000.0f), {{0}}));
    d.output = 1;
    return d;
  };
  const auto four = compile_graph(echoes(4), 384000.0f);
  ASSERT_TRUE(four.has_value());
  // 5000 ms at 384000 Hz is 1920000 frames. At 8 bytes a frame that is 15360000, and with 32 more
  // bytes an echo takes 15360032; four take 61440128. A fifth would bring the sum to 76800160,
  // which is refused.
  EXPECT_EQ(four->history_bytes, 61440128u);
  EXPECT_EQ(compile_graph(echoes(1), 384000.0f)->history_bytes, 15360032u);
  EXPECT_EQ(compile_graph(echoes(5), 384000.0f).error(), variant(GraphErrorKind::TooLarge));
}

TEST(GraphCompileBuild, physical_values_resolve_at_the_rate) {
  const auto compiled =
      compile_graph(doc_of({node_of(1, kind_of(NodeCode::Biquad), {{0}}, {{2, 30000.0}})}, 1, 1), 48000.0f);
  ASSERT_TRUE(compiled.has_value());
  // The requested 30000 Hz is limited to 0.45 of the rate: 0.45 * 48000 = 21600. Validation
  // accepts the same document because it has no rate to compare with.
  EXPECT_DOUBLE_EQ(compiled->nodes[1].params[0].value, 21600.0);
  // An echo's feedback and mix jump: the echo smooths them itself.
  const auto echo = compile_graph(doc_of({node_of(1, GraphNodeKind::echo(500.0f), {{0}})}, 1, 1), 48000.0f);
  ASSERT_TRUE(echo.has_value());
  EXPECT_EQ(echo->nodes[1].params[1].smoothing_ms, 0.0);
  EXPECT_EQ(echo->nodes[1].params[2].smoothing_ms, 0.0);
  // Shows that the zeros above belong to those two parameters and are not a setting for the whole
  // echo.
  EXPECT_GT(echo->nodes[1].params[3].smoothing_ms, 0.0);
}

// Every document code builds a runnable node; a code past the last is
// refused.
TEST(GraphCompileBuild, every_node_kind_compiles) {
  for (std::uint8_t code = 1; code <= kLastNodeCode; ++code) {
    GraphNodeKind kind = kind_of(static_cast<NodeCode>(code));
    // kind_of passes only a flag. The echo needs a capacity of 1 to 5000 ms and the phaser 2 to 12
    // stages, so these two codes get kinds that pass validation.
    if (code == 4) kind = GraphNodeKind::echo(300.0f);
    if (code == 11) kind = GraphNodeKind::phaser(4);
    const auto r = build_graph_runtime(doc_of({node_of(1, kind, {{0}})}, 1), 48000.0f);
    EXPECT_TRUE(r.has_value()) << "code " << int(code);
  }
  const auto unknown =
      build_graph_runtime(doc_of({node_of(1, kind_of(static_cast<NodeCode>(kLastNodeCode + 1)), {{0}})}, 1), 48000.0f);
  EXPECT_FALSE(unknown.has_value());
}

}  // namespace
}  // namespace fx_core::graph

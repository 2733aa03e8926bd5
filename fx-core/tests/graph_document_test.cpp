// Graph documents: construction, node codes and the schema versions a node
// needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>

#include "fx-core/graph/document.hpp"

namespace fx_core::graph {
namespace {

// A fresh document is usable at once: node 0 is both the sole source and the output, so output
// index 0 refers to a node that exists. Schema version 1 agrees with node_min_version, which gives
// 1 for a StereoInput without parameters.
TEST(GraphDocument, new_document_is_the_stereo_input_alone) {
  const auto doc = graph_document_new();
  ASSERT_EQ(doc.nodes.size(), 1u);
  EXPECT_EQ(doc.nodes[0].kind, GraphNodeKind::of(NodeCode::StereoInput));
  EXPECT_EQ(doc.nodes[0].id, 0u);
  EXPECT_TRUE(doc.nodes[0].connections.empty());
  EXPECT_TRUE(doc.nodes[0].params.empty());
  EXPECT_EQ(doc.schema_version, 1u);
  EXPECT_EQ(doc.output, 0u);
}

// Connecting hands the node in by move and takes the result back, so the calls chain on one
// variable. Source 0 appears twice and stays as two entries instead of being merged or summed.
// Source 7 is accepted although no such node exists, so connecting does not check sources against
// a document.
TEST(GraphDocument, connections_append_in_order_and_repeat_sources) {
  DocumentNode node;
  node.kind = GraphNodeKind::of(NodeCode::Gain);
  node.id = 1;
  node = graph_node_connect(std::move(node), 0, 0.5);
  node = graph_node_connect(std::move(node), 0, -2.0);
  node = graph_node_connect(std::move(node), 7, 1.0);
  // The aggregate order is gain first, then source, the reverse of the argument order of
  // graph_node_connect.
  const std::vector<GraphConnection> expected = {{0.5, 0}, {-2.0, 0}, {1.0, 7}};
  EXPECT_EQ(node.connections, expected);

  auto doc = graph_document_new();
  doc.nodes.push_back(node);
  doc.output = 1;
  EXPECT_EQ(doc.nodes.back().id, 1u);
}

TEST(GraphDocument, node_kind_payloads_round_trip) {
  const auto echo = GraphNodeKind::echo(200.5f);
  EXPECT_EQ(echo.code, NodeCode::Echo);
  EXPECT_EQ(echo.echo_capacity_ms(), 200.5f);
  EXPECT_EQ(GraphNodeKind::phaser(6).phaser_stages(), 6u);
  // The word packs the flag byte above the node code: Expander is 24, or 0x18, and flag 2 goes
  // into the high byte, giving 0x0218.
  EXPECT_EQ(GraphNodeKind::of(NodeCode::Expander, 2).code_word(), 0x0218);
}

TEST(GraphDocument, codes_map_to_node_types_and_studio_kinds) {
  for (std::uint8_t c = 0; c < 12; ++c) {
    EXPECT_EQ(node_type_for_code(NodeCode{c}), static_cast<GraphNodeType>(c));
    EXPECT_EQ(studio_kind_for_code(NodeCode{c}), StudioEffectKind::Invalid);
  }
  using K = StudioEffectKind;
  // Entry i belongs to code 12 + i, so the order here is the numbering itself: Limiter is entry 9,
  // code 21. StereoMotion stands twice because codes 16 and 17 share that kind, which means a kind
  // cannot be mapped back to a single code.
  const K kinds[] = {
      K::StereoDelay, K::Room,          K::DeEsser,      K::TransientShaper, K::StereoMotion,  K::StereoMotion,
      K::Flanger,     K::Saturation,    K::StereoChorus, K::Limiter,         K::DynamicEq,     K::Multiband,
      K::Expander,    K::RotarySpeaker, K::StereoPhaser, K::AcousticRoom,    K::PatternDelay,  K::HarmonicDrive,
      K::Resonance,   K::Octave,        K::StereoDetune, K::HarmonicTremolo, K::EnvelopeFilter};
  for (std::uint8_t c = 12; c <= 34; ++c) {
    EXPECT_EQ(node_type_for_code(NodeCode{c}), GraphNodeType::Studio) << int(c);
    EXPECT_EQ(studio_kind_for_code(NodeCode{c}), kinds[c - 12]) << int(c);
  }
  // The first code past the table yields no node type at all, while the studio lookup answers
  // Invalid, the same answer it gives for the known codes 0 to 11.
  EXPECT_EQ(node_type_for_code(NodeCode{35}), std::nullopt);
  EXPECT_EQ(studio_kind_for_code(NodeCode{35}), StudioEffectKind::Invalid);
  EXPECT_EQ(studio_kind_name(K::StereoDelay), "stereo delay");
  EXPECT_EQ(studio_kind_name(K::Limiter), "limiter");
  EXPECT_EQ(studio_kind_name(K::StereoPhaser), "stereo phaser");
  EXPECT_EQ(studio_kind_name(K::Invalid), "");
}

TEST(GraphDocument, schema_versions_that_exist) {
  // Support is not a plain range check: 4 is refused although 3 and 5 are accepted.
  const std::map<std::uint32_t, bool> cases = {
      {0, false}, {1, true},   {2, true},
      {3, true},  {4, false},  {5, true},
      {18, true}, {19, false}, {std::numeric_limits<std::uint32_t>::max(), false}};
  for (const auto& [version, ok] : cases) EXPECT_EQ(schema_version_supported(version), ok) << version;
}

TEST(GraphDocument, node_min_version_is_the_base_raised_by_set_parameters) {
  struct Case {
    GraphNodeKind kind;
    std::map<ParamId, double> params;
    std::uint32_t version;
  };
  const Case cases[] = {
      {GraphNodeKind::of(NodeCode::StereoInput), {}, 1},
      {GraphNodeKind::of(NodeCode::Biquad), {{2, 100.0}}, 1},
      {GraphNodeKind::echo(500.0f), {}, 1},
      {GraphNodeKind::echo(500.0f), {{5, 100.0}, {6, 0.2}}, 1},
      {GraphNodeKind::echo(500.0f), {{61, 3.0}}, 5},
      {GraphNodeKind::echo(500.0f), {{14, 1.0}}, 5},
      {GraphNodeKind::of(NodeCode::PlateReverb), {{11, 0.5}}, 1},
      {GraphNodeKind::of(NodeCode::PlateReverb), {{62, 0.5}}, 5},
      {GraphNodeKind::of(NodeCode::StereoImager), {}, 2},
      {GraphNodeKind::of(NodeCode::StereoImager), {{14, 1.5}}, 2},
      {GraphNodeKind::of(NodeCode::StereoImager), {{3, 0.0}}, 18},
      {GraphNodeKind::of(NodeCode::StereoImager), {{215, 1.0}}, 18},
      {GraphNodeKind::of(NodeCode::StereoBus), {}, 2},
      {GraphNodeKind::of(NodeCode::Compressor), {{16, -30.0}}, 3},
      {GraphNodeKind::of(NodeCode::Compressor), {{63, 0.5}}, 5},
      {GraphNodeKind::of(NodeCode::Compressor), {{48, 1.0}}, 5},
      {GraphNodeKind::of(NodeCode::Waveshaper), {}, 2},
      {GraphNodeKind::phaser(4), {}, 2},
      {GraphNodeKind::of(NodeCode::StereoDelay), {{34, 50.0}}, 5},
      {GraphNodeKind::of(NodeCode::DynamicEq), {}, 5},
      {GraphNodeKind::of(NodeCode::Multiband), {}, 6},
      {GraphNodeKind::of(NodeCode::Expander, 3), {}, 7},
      {GraphNodeKind::of(NodeCode::Octave), {}, 14},
      {GraphNodeKind::of(NodeCode::EnvelopeFilter), {{3, 0.0}}, 17},
      {GraphNodeKind::of(NodeCode{35}), {}, std::numeric_limits<std::uint32_t>::max()},
  };
  for (const auto& c : cases) {
    DocumentNode node;
    node.kind = c.kind;
    node.params = c.params;
    EXPECT_EQ(node_min_version(node), c.version) << "code " << int(code_value(c.kind.code));
  }
}

// Invalid errors carry their own sentence unchanged, other kinds print the enumerator's name, and
// storage errors wrap the inner name in "Storage(...)".
TEST(GraphDocument, error_texts_name_the_variant_or_carry_the_sentence) {
  EXPECT_EQ(graph_error_text(GraphError::invalid("graph contains a cycle")), "graph contains a cycle");
  EXPECT_EQ(graph_error_text(GraphError::of(GraphErrorKind::TooLarge)), "TooLarge");
  EXPECT_EQ(graph_error_text(GraphError::of(GraphErrorKind::UnsupportedVersion)), "UnsupportedVersion");
  EXPECT_EQ(graph_error_text(GraphError::storage_error(StorageError::CapacityOverflow)), "Storage(CapacityOverflow)");
  EXPECT_EQ(graph_error_text(GraphError::storage_error(StorageError::InvalidShape)), "Storage(InvalidShape)");
  // Equality has to look at the nested storage error too, because both sides have the same outer
  // kind.
  EXPECT_NE(GraphError::storage_error(StorageError::CapacityOverflow),
            GraphError::storage_error(StorageError::InvalidShape));
}

}  // namespace
}  // namespace fx_core::graph

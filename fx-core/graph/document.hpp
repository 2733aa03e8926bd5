#pragma once
// Graph documents: the plain value that describes a processing graph (its
// nodes, their weighted input connections and start parameters, the output
// node and a schema version), and the per-node operations the compiler uses.
// Documents are built and owned by their caller and are never touched on the
// audio thread.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "base/expected.hpp"
#include "fx-core/graph/descriptors.hpp"
#include "fx-core/graph/graph_error.hpp"
#include "fx-core/graph/node_kinds.hpp"

namespace fx_core::graph {

// One input of a node: the source node's output times a linear gain. Stored
// on the destination node.
struct GraphConnection {
  double gain = 1.0;
  NodeId source = 0;

  friend bool operator==(const GraphConnection&, const GraphConnection&) = default;
};

struct DocumentNode {
  std::vector<GraphConnection> connections;  // in the order added
  GraphNodeKind kind;
  std::map<ParamId, double> params;  // ascending id; absent = descriptor default
  NodeId id = 0;

  friend bool operator==(const DocumentNode&, const DocumentNode&) = default;
};

struct GraphDocument {
  std::vector<DocumentNode> nodes;  // in the order added; decides which error comes first
  std::uint32_t schema_version = 1;
  NodeId output = 0;

  friend bool operator==(const GraphDocument&, const GraphDocument&) = default;
};

// One stereo input node (code 0, id 0) with no connections and no
// parameters; schema version 1; output 0.
GraphDocument graph_document_new();

// The node with a connection from `source` appended.
DocumentNode graph_node_connect(DocumentNode node, NodeId source, double gain);

// The schema version the node needs: its code's base minimum, raised by the
// parameters it sets (echo ids 14, 34, 35, 61 and plate ids 14, 34, 35, 42,
// 62 to 5; imager ids 3 and 210..215 to 18; compressor ids 34, 35, 45..48,
// 63..65 to 5).
std::uint32_t node_min_version(const DocumentNode& node);

// The node's parameters resolved at a sample rate, in descriptor order: the
// document's value for each descriptor's id, else the descriptor's default,
// through `physical_param`; the first error stops. The smoothing time is the
// descriptor's, except an echo's "Feedback" (6) and "Dry/wet" (7), which
// jump because the echo smooths them itself.
rk::expected<std::vector<ResolvedParam>, GraphError> resolve_node_params(
    const DocumentNode& node, std::span<const GraphParamDescriptor> descriptors, float sample_rate);

}  // namespace fx_core::graph

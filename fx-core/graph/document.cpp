/*
 * Builds small graph documents by value and answers two questions about a single node: which
 * schema version it needs, and what its parameters come to at a sample rate. Both answers start
 * from the node's sparse parameter map, which holds just the values the document sets. Resolving
 * leaves the document unchanged and hands range checks and clamping to physical_param.
 */
#include "fx-core/graph/document.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace fx_core::graph {

namespace {

bool contains(std::initializer_list<ParamId> ids, ParamId id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The version a parameter of this code needs beyond the code's base; 0 when
// it needs nothing more.
std::uint32_t param_min_version(NodeCode code, ParamId id) {
  switch (code) {
    case NodeCode::Echo: return contains({14, 34, 35, 61}, id) ? 5 : 0;
    case NodeCode::PlateReverb: return contains({14, 34, 35, 42, 62}, id) ? 5 : 0;
    case NodeCode::StereoImager: return (id == 3 || (id >= 210 && id <= 215)) ? 18 : 0;
    case NodeCode::Compressor: return contains({34, 35, 45, 46, 47, 48, 63, 64, 65}, id) ? 5 : 0;
    default: return 0;
  }
}

}  // namespace

GraphDocument graph_document_new() {
  GraphDocument doc;
  DocumentNode input;
  input.kind = GraphNodeKind::of(NodeCode::StereoInput);
  input.id = 0;
  doc.nodes.push_back(std::move(input));
  doc.schema_version = 1;
  doc.output = 0;
  return doc;
}

// The node is taken by value, so a caller's original changes only if it is moved in. Connecting
// the same source twice appends two entries rather than merging their gains.
DocumentNode graph_node_connect(DocumentNode node, NodeId source, double gain) {
  node.connections.push_back(GraphConnection{gain, source});
  return node;
}

std::uint32_t node_min_version(const DocumentNode& node) {
  std::uint32_t version = node_base_min_version(node.kind.code);
  for (const auto& [id, value] : node.params) {
    (void)value;
    // A parameter can raise the requirement but not lower it: an imager starts at 2 and setting id
    // 3 takes it to 18, while id 7 adds 0 and leaves it at 2.
    version = std::max(version, param_min_version(node.kind.code, id));
  }
  return version;
}

rk::expected<std::vector<ResolvedParam>, GraphError> resolve_node_params(
    const DocumentNode& node, std::span<const GraphParamDescriptor> descriptors, float sample_rate) {
  std::vector<ResolvedParam> out;
  out.reserve(descriptors.size());
  const bool echo = node.kind.code == NodeCode::Echo;
  // Walking the descriptors rather than the map yields one result per descriptor at the same
  // index; an id the node sets without a matching descriptor is skipped.
  for (const auto& d : descriptors) {
    const auto it = node.params.find(d.id);
    const double value = it != node.params.end() ? it->second : d.default_value;
    auto p = physical_param(d, node.id, d.id, value, sample_rate);
    if (!p) return rk::unexpected(std::move(p.error()));
    ResolvedParam r;
    r.value = p->resolved;
    r.smoothing_ms = (echo && (d.id == 6 || d.id == 7)) ? 0.0 : d.smoothing_ms;
    r.descriptor = p->descriptor;
    out.push_back(r);
  }
  return out;
}

}  // namespace fx_core::graph

/*
 * Checks a graph document and turns its node ids into indices and a processing order. The first
 * pass checks each node and fills index_of; the second resolves connection sources, which may name
 * nodes later in the document and so need the complete map. The last part sorts the nodes so that
 * a source comes before the nodes it feeds. The first failure ends the run, so the order of the
 * checks decides which error a document with several faults reports.
 */
#include "fx-core/graph/validate.hpp"

#include <cmath>
#include <set>
#include <utility>

namespace fx_core::graph {

namespace {

rk::unexpected<GraphError> fail(std::string_view message) { return rk::unexpected(GraphError::invalid(message)); }
rk::unexpected<GraphError> fail(GraphErrorKind kind) { return rk::unexpected(GraphError::of(kind)); }

// Inside the descriptor's own (not physical) range and integral when stepped.
bool value_in_domain(const GraphParamDescriptor& d, double value) {
  // NaN compares false with both limits, so it needs the separate finite test; min and max
  // themselves are accepted.
  if (!std::isfinite(value) || value < d.min || value > d.max) return false;
  return d.stepped == 0 || std::trunc(value) == value;
}

}  // namespace

rk::expected<ValidatedGraph, GraphError> validate_graph_document(const GraphDocument& document) {
  if (!schema_version_supported(document.schema_version)) return fail(GraphErrorKind::UnsupportedVersion);
  const auto& nodes = document.nodes;
  if (nodes.empty() || nodes.size() > kMaxGraphNodes) return fail(GraphErrorKind::TooLarge);

  ValidatedGraph graph;
  std::size_t inputs_seen = 0;
  std::size_t connections = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const DocumentNode& node = nodes[i];
    if (document.schema_version < node_min_version(node)) return fail(GraphErrorKind::UnsupportedVersion);
    // emplace leaves the existing entry alone and reports false when the id is already present.
    if (!graph.index_of.emplace(node.id, i).second) return fail(kDuplicateNodeIdentity);
    if (node.kind.code == NodeCode::Echo) {
      const float capacity = node.kind.echo_capacity_ms();
      if (!std::isfinite(capacity) || capacity < 1.0f || capacity > 5000.0f) return fail(kEchoCapacityOutOfRange);
    } else if (node.kind.code == NodeCode::Phaser) {
      const std::uint32_t stages = node.kind.phaser_stages();
      if (stages < 2 || stages > 12) return fail(kPhaserStagesOutOfRange);
    }
    const auto descriptors = node_param_descriptors(node.kind);
    for (const auto& [id, value] : node.params) {
      const GraphParamDescriptor* d = find_param_descriptor(descriptors, id);
      if (d == nullptr) return fail(kParamNotOfNode);
      if (!value_in_domain(*d, value)) return fail(kParamOutsideDomain);
    }
    if (node.kind.code == NodeCode::StereoInput) {
      if (!node.connections.empty()) return fail(kInputCannotReceive);
      ++inputs_seen;
    } else {
      connections += node.connections.size();
      // The count runs across all nodes, so the limit applies to the whole graph and not to one
      // node.
      if (connections > kMaxGraphConnections) return fail(GraphErrorKind::TooLarge);
    }
  }
  if (inputs_seen != 1) return fail(kNeedOneStereoInput);
  const auto output = graph.index_of.find(document.output);
  if (output == graph.index_of.end()) return fail(kUnknownOutput);
  graph.output = output->second;

  // Every node gets a list, even an empty one, so `inputs` shares its indices with `nodes`.
  graph.inputs.resize(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (const GraphConnection& c : nodes[i].connections) {
      if (!std::isfinite(c.gain) || std::fabs(c.gain) > 4.0) return fail(kGainOutOfRange);
      const auto source = graph.index_of.find(c.source);
      if (source == graph.index_of.end()) return fail(kUnknownSource);
      // Repeated connections from one source stay separate entries, each with its own gain.
      graph.inputs[i].push_back(GraphInput{source->second, c.gain});
    }
  }

  // Kahn's algorithm; among ready nodes the smallest NodeId goes first, and
  // in-degrees are decremented visiting nodes in document order.
  std::vector<std::size_t> in_degree(nodes.size());
  std::set<std::pair<NodeId, std::size_t>> ready;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Counts entries, not distinct sources, to match the decrement below.
    in_degree[i] = graph.inputs[i].size();
    if (in_degree[i] == 0) ready.emplace(nodes[i].id, i);
  }
  graph.order.reserve(nodes.size());
  while (!ready.empty()) {
    const std::size_t taken = ready.begin()->second;
    ready.erase(ready.begin());
    graph.order.push_back(taken);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      for (const GraphInput& in : graph.inputs[i]) {
        // Runs once per matching entry: a node fed twice by `taken` goes from 2 to 1 to 0 and
        // becomes ready only on the second, so it is queued once.
        if (in.source == taken && --in_degree[i] == 0) ready.emplace(nodes[i].id, i);
      }
    }
  }
  // Nodes on a cycle, or fed by one, never reach in-degree zero and are missing from the order. A
  // node connected to itself counts as a cycle, and a cycle is refused even if it does not lead to
  // the output.
  if (graph.order.size() < nodes.size()) return fail(kGraphHasCycle);
  return graph;
}

}  // namespace fx_core::graph

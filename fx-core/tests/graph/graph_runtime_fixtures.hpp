/*
 * Turns short brace lists into graph documents and runtimes. Nothing is validated while building,
 * so tests can make broken documents on purpose; only build_or_die insists on a working graph.
 */
#pragma once
// Small document builders shared by the graph tests.
#include <initializer_list>
#include <utility>

#include "fx-core/graph/compile.hpp"

namespace fx_core::graph::testing {

struct Edge {
  NodeId source;
  double gain = 1.0;
};

inline DocumentNode node_of(NodeId id, GraphNodeKind kind, std::initializer_list<Edge> edges = {},
                            std::initializer_list<std::pair<ParamId, double>> params = {}) {
  DocumentNode n;
  n.id = id;
  n.kind = kind;
  // Connections are added in list order, which tests of edge order and input indices rely on.
  for (const Edge& e : edges) n = graph_node_connect(std::move(n), e.source, e.gain);
  for (const auto& [pid, v] : params) n.params[pid] = v;
  return n;
}

// The input (id 0) plus the given nodes; output and version as given.
inline GraphDocument doc_of(std::initializer_list<DocumentNode> nodes, NodeId output, std::uint32_t version = 18) {
  GraphDocument d = graph_document_new();
  for (const auto& n : nodes) d.nodes.push_back(n);
  d.output = output;
  d.schema_version = version;
  return d;
}

inline GraphNodeKind kind_of(NodeCode code, std::uint8_t flag = 0) { return GraphNodeKind::of(code, flag); }

inline DspGraphRuntime build_or_die(const GraphDocument& doc, float rate = 48000.0f) {
  auto r = build_graph_runtime(doc, rate);
  // A gtest ASSERT needs a void function, so a failed build ends the whole test program here.
  if (!r) std::abort();
  return std::move(*r);
}

}  // namespace fx_core::graph::testing

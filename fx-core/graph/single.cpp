#include "fx-core/graph/single.hpp"

#include <bit>
#include <cmath>

#include "base/fatal.hpp"

namespace fx_core::graph {

namespace {

float rack_graph_rate(float rate) {
  if (!std::isfinite(rate)) return 48000.0f;
  return std::clamp(rate, kMinGraphSampleRate, kMaxGraphSampleRate);
}

GraphDocument single_effect_document(NodeCode code) {
  GraphDocument doc = graph_document_new();
  const auto c = code_value(code);
  doc.schema_version = (c < 6 || c > kLastNodeCode) ? 1 : node_base_min_version(code);
  DocumentNode effect;
  effect.kind = GraphNodeKind::of(code);
  effect.id = kSingleEffectNode;
  doc.nodes.push_back(graph_node_connect(std::move(effect), doc.output, 1.0));
  doc.output = kSingleEffectNode;
  return doc;
}

stereo::StereoImager& prepared_imager(SingleEffectGraph& graph) {
  auto* imager = std::get_if<stereo::StereoImager>(&graph.runtime.nodes[graph.runtime.output].state);
  if (imager == nullptr) rk::fatal("internal error: entered unreachable code: prepared stereo image output");
  return *imager;
}

}  // namespace

SingleEffectGraph single_effect_graph_new(NodeCode code, std::span<const GraphParamDescriptor> controls,
                                          float sample_rate_hz) {
  auto runtime = build_graph_runtime(single_effect_document(code), rack_graph_rate(sample_rate_hz));
  if (!runtime) rk::fatal("valid single-effect DSP graph");
  SingleEffectGraph graph{std::move(*runtime), controls, {}};
  graph.last_pushed.reserve(controls.size());
  for (const auto& d : controls) graph.last_pushed.push_back(static_cast<float>(d.default_value));
  return graph;
}

SingleEffectGraph stereo_image_graph_new(float sample_rate_hz) {
  SingleEffectGraph graph = single_effect_graph_new(
      NodeCode::StereoImager, static_param_descriptors(GraphNodeKind::of(NodeCode::StereoImager)), sample_rate_hz);
  prepared_imager(graph).exact_bypass = true;
  return graph;
}

bool graph_apply_controls(SingleEffectGraph& graph, std::span<const float> values) {
  bool pushed = false;
  for (std::size_t i = 0; i < graph.controls.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(values[i]) == std::bit_cast<std::uint32_t>(graph.last_pushed[i])) continue;
    pushed |= graph_set_param(graph.runtime, kSingleEffectNode, graph.controls[i].id, static_cast<double>(values[i]));
    graph.last_pushed[i] = values[i];
  }
  return pushed;
}

void stereo_image_process_block(SingleEffectGraph& graph, std::span<float> left, std::span<float> right) {
  GraphNode& node = graph.runtime.nodes[graph.runtime.output];
  stereo::StereoImager& imager = prepared_imager(graph);
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!node.params_settled) graph_node_update_params(node);
    const auto f = stereo::stereo_imager_process_frame(imager, left[i], right[i]);
    left[i] = f.left;
    right[i] = f.right;
  }
}

}  // namespace fx_core::graph

/*
 * Builds a graph of one effect node and runs it in place over blocks of samples. Control values
 * are compared with `last_pushed`, become parameter targets, and reach the effect's state when the
 * block loops step the node's parameters. The block functions choose between the general frame
 * runtime and a direct call into the studio effect; the direct path also has to leave the node
 * outputs as the frame runtime would. The imager path works on the node's state alone and leaves
 * `node_outputs` untouched.
 */
#include "fx-core/graph/single.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <variant>

#include "base/fatal.hpp"

namespace fx_core::graph {

namespace {

float rack_graph_rate(float rate) {
  // `std::clamp` would return a NaN as it came, since both of its comparisons are false, so
  // non-finite rates are caught first. Infinity therefore gives 48000 and not the upper bound.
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
  // `doc.output` still names the new document's own output node here, which becomes the effect's
  // source. Moving the output first would make the effect its own source.
  doc.nodes.push_back(graph_node_connect(std::move(effect), doc.output, 1.0));
  doc.output = kSingleEffectNode;
  return doc;
}

stereo::StereoImager& prepared_imager(SingleEffectGraph& graph) {
  // The reference points into the node's variant, so it holds only while `nodes` is not resized
  // and the state is not replaced.
  auto* imager = std::get_if<stereo::StereoImager>(&graph.runtime.nodes[graph.runtime.output].state);
  if (imager == nullptr) rk::fatal("internal error: entered unreachable code: prepared stereo image output");
  return *imager;
}

// The effect node when the graph is the stereo input feeding one studio
// effect with gain 1 and no ring, else null.
GraphNode* single_studio_effect(DspGraphRuntime& runtime) {
  // The size test comes first because `order[1]` and `order[0]` are read after it.
  if (runtime.order.size() != 2 || runtime.order[1] != runtime.output) return nullptr;
  GraphNode& effect = runtime.nodes[runtime.output];
  const std::vector<GraphInput>& inputs = runtime.inputs[runtime.output];
  // Each condition rules out work that the block path leaves out: a delay ring, a gain, a second
  // source. `inputs.size()` is tested before `inputs[0]` is read.
  if (!std::holds_alternative<StudioNode>(effect.state) || !effect.rings.empty() || inputs.size() != 1 ||
      inputs[0].gain != 1.0 || inputs[0].source != runtime.order[0] ||
      runtime.nodes[inputs[0].source].type != GraphNodeType::StereoInput) {
    return nullptr;
  }
  return &effect;
}

// What the effect receives for an input sample: the graph clamps it, and
// the input sum 0 + x * 1 turns -0 into +0.
float effect_input(float x) { return graph_clamp_sample(x) + 0.0f; }

// Both block forms: the frame loop of the runtime, with the effect's block
// entry taking over once the parameters are settled.
template <bool kMono>
void run_single_effect(SingleEffectGraph& graph, std::span<float> left, std::span<float> right) {
  DspGraphRuntime& runtime = graph.runtime;
  const std::size_t n = kMono ? left.size() : std::min(left.size(), right.size());
  // Besides saving work, this keeps the `n - 1` indexes below in range.
  if (n == 0) return;
  GraphNode* const effect = single_studio_effect(runtime);
  if (effect == nullptr) {
    for (std::size_t i = 0; i < n; ++i) {
      const stereo::StereoFrame out = graph_process_frame(runtime, left[i], kMono ? left[i] : right[i]);
      left[i] = out.left;
      if constexpr (!kMono) right[i] = out.right;
    }
    return;
  }
  StudioNode& studio = std::get<StudioNode>(effect->state);
  GraphNode& input = runtime.nodes[runtime.order[0]];
  // Has to be read before the next loops overwrite the block. It keeps a -0, which `effect_input`
  // turns into +0.
  const stereo::StereoFrame last_input{graph_clamp_sample(left[n - 1]),
                                       graph_clamp_sample(kMono ? left[n - 1] : right[n - 1])};
  for (std::size_t i = 0; i < n; ++i) left[i] = effect_input(left[i]);
  if constexpr (!kMono) {
    for (std::size_t i = 0; i < n; ++i) right[i] = effect_input(right[i]);
  }
  const auto run = [&](std::size_t first, std::size_t count) {
    if constexpr (kMono) {
      studio.state->process_mono_block(left.subspan(first, count), runtime.tempo_bpm);
    } else {
      studio.state->process_block(left.subspan(first, count), right.subspan(first, count), runtime.tempo_bpm);
    }
  };
  std::size_t i = 0;
  // Parameters step before their frame runs, so the frame hears the new values. With n = 64 and
  // both nodes settling in the tenth pass, frames 0 to 9 run singly and the call after the loop
  // takes `run(10, 54)`.
  for (; i < n && !(input.params_settled && effect->params_settled); ++i) {
    if (!input.params_settled) graph_node_update_params(input);
    if (!effect->params_settled) graph_node_update_params(*effect);
    run(i, 1);
  }
  if (i < n) run(i, n - i);
  // Clamping comes before the last sample is copied into `node_outputs`, so a non-finite result is
  // stored there as 0 too.
  for (std::size_t k = 0; k < n; ++k) left[k] = graph_clamp_sample(left[k]);
  if constexpr (!kMono) {
    for (std::size_t k = 0; k < n; ++k) right[k] = graph_clamp_sample(right[k]);
  }
  runtime.node_outputs[runtime.order[0]] = last_input;
  runtime.node_outputs[runtime.output] = {left[n - 1], kMono ? left[n - 1] : right[n - 1]};
}

}  // namespace

SingleEffectGraph single_effect_graph_new(NodeCode code, std::span<const GraphParamDescriptor> controls,
                                          float sample_rate_hz) {
  auto runtime = build_graph_runtime(single_effect_document(code), rack_graph_rate(sample_rate_hz));
  if (!runtime) rk::fatal("valid single-effect DSP graph");
  // `controls` is kept as a span, so the descriptors must outlive the graph.
  SingleEffectGraph graph{std::move(*runtime), controls, {}};
  graph.last_pushed.reserve(controls.size());
  // Starting from the defaults means that a first push of exactly those values sets no target.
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
    // With `==` a held NaN would differ from itself and be pushed again on every call.
    if (std::bit_cast<std::uint32_t>(values[i]) == std::bit_cast<std::uint32_t>(graph.last_pushed[i])) continue;
    // `|=` makes the call for each changed control; `pushed || ...` would skip the rest after the
    // first success.
    pushed |= graph_set_param(graph.runtime, kSingleEffectNode, graph.controls[i].id, static_cast<double>(values[i]));
    graph.last_pushed[i] = values[i];
  }
  return pushed;
}

void single_effect_process_block(SingleEffectGraph& graph, std::span<float> left, std::span<float> right) {
  run_single_effect<false>(graph, left, right);
}

void single_effect_process_mono(SingleEffectGraph& graph, std::span<float> samples) {
  // Both spans are the same memory, which works because the mono form does not touch `right`.
  run_single_effect<true>(graph, samples, samples);
}

void stereo_image_process_block(SingleEffectGraph& graph, std::span<float> left, std::span<float> right) {
  GraphNode& node = graph.runtime.nodes[graph.runtime.output];
  stereo::StereoImager& imager = prepared_imager(graph);
  const std::size_t n = std::min(left.size(), right.size());
  std::size_t i = 0;
  // `node` and `imager` are the same graph node, so each parameter step reaches the imager before
  // its frame. If the loop uses up the block, the call below gets empty spans.
  for (; i < n && !node.params_settled; ++i) {
    graph_node_update_params(node);
    const auto f = stereo::stereo_imager_process_frame(imager, left[i], right[i]);
    left[i] = f.left;
    right[i] = f.right;
  }
  // Settled parameters stay settled for the rest of the block.
  stereo::stereo_imager_process_block(imager, left.subspan(i, n - i), right.subspan(i, n - i));
}

}  // namespace fx_core::graph

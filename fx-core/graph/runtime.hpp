#pragma once
// The graph runtime: a compiled processing graph with every node's state
// allocated, run one stereo frame at a time. Nodes run in the compiled
// order; each node's input is the gain-weighted sum of its sources' outputs
// (through a delay ring where latency compensation planned one); each node
// advances its smoothed parameters one step and then processes the frame.
// Every node input and output is clamped to +-1000000 (0 when not finite),
// so one misbehaving node cannot poison the rest of the graph.
//
// Built by `build_graph_runtime` (compile.hpp). Owned by one thread at a
// time; `graph_process_frame`, `graph_set_param`, `graph_reset` and the
// readings never allocate, lock or block.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "fft-core/design/graph_biquad.hpp"
#include "fx-core/dynamics/graph_compressor_node.hpp"
#include "fx-core/dynamics/stereo_bus.hpp"
#include "fx-core/graph/latency.hpp"
#include "fx-core/graph/studio.hpp"
#include "fx-core/graph/time_nodes.hpp"
#include "fx-core/graph/validate.hpp"
#include "fx-core/modulation/graph_chorus_node.hpp"
#include "fx-core/saturation/waveshaper.hpp"
#include "fx-core/stereo/imager.hpp"
#include "fx-core/studio/phaser.hpp"

namespace fx_core::graph {

inline constexpr double kGraphSampleLimit = 1000000.0;
inline constexpr double kGraphTempoBpm = 120.0;
// Non-studio nodes advance at most this many parameters per frame.
inline constexpr std::size_t kMaxPlainNodeParams = 16;

// A node's state by runtime type; std::monostate for the input, level and
// gain nodes, which have none.
using GraphNodeState =
    std::variant<std::monostate, fft_core::design::GraphBiquadNode, GraphEchoNode, GraphPlateNode, stereo::StereoImager,
                 dynamics::GraphBusNode, dynamics::GraphCompressorNode, modulation::GraphChorusNode,
                 saturation::GraphWaveshaperNode, studio::GraphPhaserNode, StudioNode>;

struct GraphNode {
  GraphNodeType type = GraphNodeType::StereoInput;
  // Delivery bookkeeping. `params_settled`: stepping the parameters changes
  // none of them and the state already holds their values, so an update
  // does nothing; a new target (`graph_set_param`) clears it.
  // `deliver_next`: the next update hands the values over even when none
  // moved (set when the node is built and when it is reset).
  bool params_settled = false;
  bool deliver_next = true;
  GraphNodeState state;
  fft_core::design::BiquadKind biquad_kind = fft_core::design::BiquadKind::kPeak;  // type 3 only
  // Descriptor order. Targets change only through `graph_set_param`, which
  // keeps the delivery bookkeeping above.
  std::vector<GraphParamState> params;
  std::vector<DelayRing> rings;  // one per compensated input, possibly none
  NodeId id = 0;
};

struct DspGraphRuntime {
  std::vector<std::size_t> order;
  std::vector<std::vector<GraphInput>> inputs;
  std::size_t output = 0;
  std::vector<GraphNode> nodes;                   // document order
  std::vector<stereo::StereoFrame> node_outputs;  // latest output of each node
  std::uint64_t history_bytes = 0;
  std::uint64_t total_latency = 0;
  double tempo_bpm = kGraphTempoBpm;
  float sample_rate_hz = 48000.0f;
};

// A sample as the graph passes it on: 0 when not finite, else clamped to
// +-1000000, narrowed to f32.
inline float graph_clamp_sample(double x) {
  if (std::fabs(x) <= kGraphSampleLimit) return static_cast<float>(x);  // the usual case; false for NaN
  if (std::isnan(x) || std::isinf(x)) return 0.0f;
  return static_cast<float>(x < 0.0 ? -kGraphSampleLimit : kGraphSampleLimit);
}
// The same for a sample that is already f32 (the limit is exact in f32).
inline float graph_clamp_sample(float x) {
  if (std::fabs(x) <= static_cast<float>(kGraphSampleLimit)) return x;
  return graph_clamp_sample(static_cast<double>(x));
}

stereo::StereoFrame graph_process_frame(DspGraphRuntime& runtime, float left, float right);

// Sets the target of parameter `id` of the first node with `node`, clamped
// into its physical range (rounded when stepped). False, changing nothing,
// for a non-finite value, an unknown node or an id the node lacks.
bool graph_set_param(DspGraphRuntime& runtime, NodeId node, ParamId id, double value);

// Parameters jump to their targets and all processing state, every ring and
// every node output is cleared. Targets are kept.
void graph_reset(DspGraphRuntime& runtime);

// Advances the node's parameters one step and hands them to its state. A
// hand-over of values the state already holds is skipped, and a settled
// node costs one test.
void graph_node_update_params(GraphNode& node);

// The first node with this id, or null.
GraphNode* graph_find_node(DspGraphRuntime& runtime, NodeId node);
const GraphNode* graph_find_node(const DspGraphRuntime& runtime, NodeId node);

// Readings of studio nodes; see each function for the node it reads.
// Effective attenuation in dB of each channel of the expander at `node`.
std::optional<std::array<double, 2>> graph_expander_meters(const DspGraphRuntime& runtime, NodeId node);
// Current gain change in dB of the dynamic EQ at `node`.
std::optional<float> graph_dynamic_eq_reduction(const DspGraphRuntime& runtime, NodeId node);
// Left and right cutoff of the envelope filter at node 1, else (0, 0).
std::array<float, 2> graph_envelope_filter_meters(const DspGraphRuntime& runtime);
// Held frequency and clarity of the octave at node 1, else (0, 0).
std::array<float, 2> graph_octave_meters(const DspGraphRuntime& runtime);

}  // namespace fx_core::graph

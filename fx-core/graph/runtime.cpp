/*
 * Runs a built graph one stereo frame at a time and offers parameter changes, reset and meter
 * readings on it. For each node in processing order, a frame first advances the smoothed
 * parameters and hands them to the node's state, then sums the inputs, processes the sum and
 * stores the result in node_outputs, where later nodes pick it up. Setting a parameter moves only
 * its target; the frames that follow bring the current value there. The flags params_settled and
 * deliver_next decide whether a node's parameter work can be skipped, so code that changes targets
 * or state has to keep them in step.
 */
#include "fx-core/graph/runtime.hpp"

#include "fx-core/dynamics/node_values.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace fx_core::graph {

namespace {

// Joins several lambdas into one visitor for std::visit. The visitors here name each state type
// instead of using a generic lambda, so adding an alternative to the variant fails to compile
// until it is handled in both.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The current values of the first min(count, 16) parameters.
struct PlainValues {
  // Left uninitialised on purpose of cost: entries from count onward hold no value, and span()
  // exposes only the filled part.
  std::array<double, kMaxPlainNodeParams> values;
  std::size_t count = 0;
  std::span<const double> span() const { return {values.data(), count}; }
};

PlainValues current_values(const GraphNode& node) {
  PlainValues v;
  v.count = std::min(node.params.size(), kMaxPlainNodeParams);
  for (std::size_t i = 0; i < v.count; ++i) v.values[i] = node.params[i].smoother.current;
  return v;
}

fft_core::design::BiquadDesign biquad_design(const GraphNode& node, std::span<const double> p) {
  using fft_core::design::BiquadKind;
  fft_core::design::BiquadDesign d;
  d.kind = node.biquad_kind;
  d.freq_hz = p[0];
  // Lowpass and highpass nodes have just two parameters, frequency and Q, so Q sits at index 1.
  // The other kinds have gain at index 1 and Q at index 2; reading p[2] for a pass filter would
  // run past its values.
  if (node.biquad_kind == BiquadKind::kLowpass || node.biquad_kind == BiquadKind::kHighpass) {
    d.gain_db = 0.0;
    d.q = p[1];
  } else {
    d.gain_db = p[1];
    d.q = p[2];
  }
  return d;
}

std::array<float, modulation::kGraphChorusParams> chorus_values(std::span<const double> p) {
  std::array<float, modulation::kGraphChorusParams> v{};
  // The loop is bounded by the output array, so p must hold at least kGraphChorusParams values.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(p[i]);
  return v;
}

// Hands the current values of a non-studio node to its state.
void hand_over(GraphNode& node, std::span<const double> p) {
  // Studio nodes do nothing here because both callers deliver their values by a separate route
  // before reaching this function.
  std::visit(Overloaded{
                 [](std::monostate&) {},
                 [&](fft_core::design::GraphBiquadNode& s) { update_graph_biquad(s, biquad_design(node, p)); },
                 [&](GraphEchoNode& s) { s.set_params(p); },
                 [&](GraphPlateNode& s) { s.set_params(p); },
                 [&](stereo::StereoImager& s) { stereo::stereo_imager_set_params(s, p); },
                 [&](dynamics::GraphBusNode& s) { dynamics::graph_bus_node_set_params(s, p); },
                 [&](dynamics::GraphCompressorNode& s) { dynamics::graph_compressor_node_set_params(s, p); },
                 [&](modulation::GraphChorusNode& s) { s.set_params(chorus_values(p)); },
                 [&](studio::GraphPhaserNode& s) {
                   s.set_params(dynamics::narrow_node_values<studio::kGraphPhaserParamCount>(p));
                 },
                 [&](saturation::GraphWaveshaperNode& s) { saturation::graph_waveshaper_set(s, p[0], p[1]); },
                 [](StudioNode&) {},
             },
             node.state);
}

// The node's state as the alternative its type selects (types and state
// alternatives correspond one to one; types 0 to 2 carry none).
template <class State>
State& state_of(GraphNode& node) {
  // The pointer is used without a check, so a node's type and the alternative in its state must be
  // set together.
  return *std::get_if<State>(&node.state);
}

// Processes one input frame by the node's type; one jump on the type.
stereo::StereoFrame process_node(GraphNode& node, stereo::StereoFrame in, double tempo_bpm) {
  switch (node.type) {
    case GraphNodeType::StereoInput: return in;
    case GraphNodeType::LevelBalance: {
      const double level = node.params[0].smoother.current;
      const double balance = node.params[1].smoother.current;
      // Balance only attenuates the opposite side: 0.5 scales left by 0.5 and leaves right at 1.0,
      // while -0.25 leaves left at 1.0 and scales right by 0.75. Level then applies to both.
      return {static_cast<float>((1.0 - std::max(balance, 0.0)) * level * in.left),
              static_cast<float>((1.0 + std::min(balance, 0.0)) * level * in.right)};
    }
    case GraphNodeType::Gain: {
      const double level = node.params[0].smoother.current;
      return {static_cast<float>(level * in.left), static_cast<float>(level * in.right)};
    }
    case GraphNodeType::Biquad: {
      double l = in.left;
      double r = in.right;
      fft_core::design::graph_biquad_process_frame(state_of<fft_core::design::GraphBiquadNode>(node), l, r);
      return stereo::StereoFrame{static_cast<float>(l), static_cast<float>(r)};
    }
    case GraphNodeType::Echo: return state_of<GraphEchoNode>(node).process(in.left, in.right);
    case GraphNodeType::PlateReverb: return state_of<GraphPlateNode>(node).process(in.left, in.right);
    case GraphNodeType::StereoImager:
      return stereo::stereo_imager_process_frame(state_of<stereo::StereoImager>(node), in.left, in.right);
    case GraphNodeType::StereoBus:
      return dynamics::stereo_bus_process_frame(state_of<dynamics::GraphBusNode>(node).bus, in.left, in.right);
    case GraphNodeType::Compressor: {
      double l = in.left;
      double r = in.right;
      dynamics::graph_compressor_node_process(state_of<dynamics::GraphCompressorNode>(node), l, r);
      return stereo::StereoFrame{static_cast<float>(l), static_cast<float>(r)};
    }
    case GraphNodeType::Waveshaper:
      return saturation::graph_waveshaper_process(state_of<saturation::GraphWaveshaperNode>(node), in.left, in.right);
    case GraphNodeType::Chorus: {
      const auto [l, r] = state_of<modulation::GraphChorusNode>(node).process(in.left, in.right);
      return stereo::StereoFrame{l, r};
    }
    case GraphNodeType::Phaser: return state_of<studio::GraphPhaserNode>(node).process(in.left, in.right);
    case GraphNodeType::Studio: return studio_effect_process(state_of<StudioNode>(node), in.left, in.right, tempo_bpm);
  }
  // Reached only when the type is none of the enumerators; the frame then passes through
  // unchanged.
  return in;
}

void clear_state(GraphNode& node) {
  // The compensation rings hold past input frames, so without this, sound from before the reset
  // would still come out of them.
  for (DelayRing& ring : node.rings) ring.clear();
  std::visit(Overloaded{
                 [](std::monostate&) {},
                 [](fft_core::design::GraphBiquadNode& s) { fft_core::design::graph_biquad_clear(s); },
                 [&](GraphEchoNode& s) { s.reset(current_values(node).span()); },
                 [](GraphPlateNode& s) { s.reset(); },
                 [](stereo::StereoImager& s) { stereo::stereo_imager_clear(s); },
                 [](dynamics::GraphBusNode& s) { dynamics::stereo_bus_reset(s.bus); },
                 [](dynamics::GraphCompressorNode& s) { dynamics::studio_compressor_reset(s.compressor); },
                 [](modulation::GraphChorusNode& s) { s.reset(); },
                 [](studio::GraphPhaserNode& s) { s.reset(); },
                 [](saturation::GraphWaveshaperNode&) {},
                 [](StudioNode& s) { studio_effect_reset(s); },
             },
             node.state);
}

}  // namespace

// Advances the node's smoothers by one step and hands the values over if any moved or a delivery
// is pending. After the last movement, one more call finds nothing moved and sets params_settled,
// and later calls return at once until graph_set_param or graph_reset clears the flag.
void graph_node_update_params(GraphNode& node) {
  if (node.params_settled) return;
  auto* studio = std::get_if<StudioNode>(&node.state);
  // Studio nodes advance all of their parameters, the others the first 16.
  const std::size_t limit = studio != nullptr ? kMaxNodeParams : kMaxPlainNodeParams;
  // The smaller of the two bounds keeps the step inside both the node's parameter list and the
  // values array.
  const auto stepped = std::span<GraphParamState>(node.params).first(std::min(node.params.size(), limit));
  std::array<double, kMaxNodeParams> values;
  const bool moved = graph_params_step(stepped, values.data());
  // A pending delivery goes ahead even when nothing moved, as after a reset. The node can then
  // settle on the following call, once deliver_next is false.
  if (!moved && !node.deliver_next) {
    // The values are those handed over last frame, and stepping will keep
    // them until a target changes.
    node.params_settled = true;
    return;
  }
  node.deliver_next = false;
  const std::span<const double> current(values.data(), stepped.size());
  if (studio != nullptr) {
    studio_effect_deliver(*studio, current);
  } else if (!std::holds_alternative<std::monostate>(node.state)) {
    hand_over(node, current);  // the input, level and gain nodes have no state to hand to
  }
}

// Sources are read from node_outputs by index, so the order must place each source before its
// destinations. A source processed later would contribute the output it left in the previous
// frame.
stereo::StereoFrame graph_process_frame(DspGraphRuntime& runtime, float left, float right) {
  const stereo::StereoFrame input{graph_clamp_sample(left), graph_clamp_sample(right)};
  stereo::StereoFrame* const outputs = runtime.node_outputs.data();
  for (const std::size_t index : runtime.order) {
    GraphNode& node = runtime.nodes[index];
    if (!node.params_settled) graph_node_update_params(node);
    if (node.type == GraphNodeType::StereoInput) {
      // Its output is the clamped input, which clamping again leaves as is.
      outputs[index] = input;
      // Skips the summing below, so connections into an input node have no effect.
      continue;
    }
    // Inputs are summed in double and clamped once after the last one, so large inputs of opposite
    // sign can cancel before the limit applies. A node without inputs processes silence.
    double l = 0.0;
    double r = 0.0;
    const std::vector<GraphInput>& inputs = runtime.inputs[index];
    if (node.rings.empty()) {
      for (const GraphInput& input_edge : inputs) {
        const stereo::StereoFrame source = outputs[input_edge.source];
        l += static_cast<double>(source.left) * input_edge.gain;
        r += static_cast<double>(source.right) * input_edge.gain;
      }
    } else {
      const std::size_t rings = node.rings.size();
      for (std::size_t k = 0; k < inputs.size(); ++k) {
        stereo::StereoFrame source = outputs[inputs[k].source];
        // Ring k belongs to connection k, and exchange both reads and writes, so it has to run
        // exactly once per frame to keep its delay. The bound lets inputs beyond the last ring
        // pass undelayed.
        if (k < rings) source = node.rings[k].exchange(source);
        l += static_cast<double>(source.left) * inputs[k].gain;
        r += static_cast<double>(source.right) * inputs[k].gain;
      }
    }
    const stereo::StereoFrame in{graph_clamp_sample(l), graph_clamp_sample(r)};
    const stereo::StereoFrame out = process_node(node, in, runtime.tempo_bpm);
    // Clamping before storing means that destinations, and the caller when this is the output
    // node, receive a clamped frame.
    outputs[index] = {graph_clamp_sample(out.left), graph_clamp_sample(out.right)};
  }
  return outputs[runtime.output];
}

// Searches by document id, in contrast to order, inputs and output, which hold positions in nodes.
// The first match wins, and an unknown id gives null.
GraphNode* graph_find_node(DspGraphRuntime& runtime, NodeId node) {
  for (GraphNode& n : runtime.nodes) {
    if (n.id == node) return &n;
  }
  return nullptr;
}

const GraphNode* graph_find_node(const DspGraphRuntime& runtime, NodeId node) {
  for (const GraphNode& n : runtime.nodes) {
    if (n.id == node) return &n;
  }
  return nullptr;
}

// Returns false and changes nothing for a non-finite value, an unknown node or an id the node
// lacks. A finite value outside the range is still accepted: with a range of 0 to 1, passing 2
// sets the target to 1 and returns true.
bool graph_set_param(DspGraphRuntime& runtime, NodeId node, ParamId id, double value) {
  if (!std::isfinite(value)) return false;
  GraphNode* n = graph_find_node(runtime, node);
  if (n == nullptr) return false;
  for (GraphParamState& p : n->params) {
    if (p.descriptor.id != id) continue;
    const auto target = clamp_param_value(p.descriptor, value);
    if (!target) return false;
    p.smoother.target = *target;
    // Without this a settled node would return early from graph_node_update_params and the new
    // target would have no effect.
    n->params_settled = false;
    return true;
  }
  return false;
}

// Brings the graph to rest without changing its settings. The order within a node matters: values
// jump to their targets, the state receives them, and only then is its signal memory cleared.
void graph_reset(DspGraphRuntime& runtime) {
  for (GraphNode& node : runtime.nodes) {
    for (GraphParamState& p : node.params) {
      // Ends any smoothing in progress; a target that is not finite is left out, so the current
      // value survives.
      if (std::isfinite(p.smoother.target)) p.smoother.current = p.smoother.target;
    }
    if (auto* studio = std::get_if<StudioNode>(&node.state)) {
      std::array<double, 38> values;
      const std::size_t n = std::min(node.params.size(), values.size());
      for (std::size_t i = 0; i < n; ++i) values[i] = node.params[i].smoother.current;
      studio->state->apply(std::span<const double>(values.data(), n));
    } else {
      hand_over(node, current_values(node).span());
    }
    clear_state(node);
    // Both flags are needed: a settled node would return before deliver_next is looked at, and
    // without deliver_next the values would not be handed over again when no smoother moves.
    node.params_settled = false;
    node.deliver_next = true;
  }
  // Clears the last frame as well, so nothing from before the reset can be read from these slots.
  for (stereo::StereoFrame& f : runtime.node_outputs) f = stereo::StereoFrame{};
}

namespace {

const StudioNode* studio_at(const DspGraphRuntime& runtime, NodeId node) {
  const GraphNode* n = graph_find_node(runtime, node);
  // An unknown id and a node that is not a studio effect both give null, so the meter functions
  // need a single check.
  return n == nullptr ? nullptr : std::get_if<StudioNode>(&n->state);
}

}  // namespace

std::optional<std::array<double, 2>> graph_expander_meters(const DspGraphRuntime& runtime, NodeId node) {
  const StudioNode* s = studio_at(runtime, node);
  if (s == nullptr) return std::nullopt;
  return studio_expander_readings(*s);
}

// Reports one figure for both channels, the larger of the two gains, limited by the range and
// faded out by the listen value. Gives nothing when the node is not a studio node or has no
// dynamic EQ readings.
std::optional<float> graph_dynamic_eq_reduction(const DspGraphRuntime& runtime, NodeId node) {
  const StudioNode* s = studio_at(runtime, node);
  if (s == nullptr) return std::nullopt;
  const auto r = studio_dynamic_eq_readings(*s);
  if (!r) return std::nullopt;
  const float a = r->gain_left_db;
  const float b = r->gain_right_db;
  // std::max returns its first argument when a comparison with NaN fails, so a NaN in b already
  // yields a. Only a NaN in a needs the explicit test.
  const double larger = std::isnan(a) ? b : std::max(a, b);
  // With listen at 0, a gain of 15 and a range of -12 give min(15, 12) = 12; listen at 1 turns
  // that into 0. A positive range makes the upper limit 0.
  return static_cast<float>((1.0 - r->listen) * std::min(larger, std::max(-r->range_db, 0.0)));
}

std::array<float, 2> graph_envelope_filter_meters(const DspGraphRuntime& runtime) {
  // Takes no node argument and looks only at the node with id 1, so the effect must carry that id
  // to be metered.
  const StudioNode* s = studio_at(runtime, 1);
  if (s == nullptr) return {0.0f, 0.0f};
  // Zeros also stand for a studio node without such readings, so a caller cannot tell that case
  // from a true reading of zero.
  return studio_envelope_filter_readings(*s).value_or(std::array<float, 2>{0.0f, 0.0f});
}

std::array<float, 2> graph_octave_meters(const DspGraphRuntime& runtime) {
  const StudioNode* s = studio_at(runtime, 1);
  if (s == nullptr) return {0.0f, 0.0f};
  // Falls back to zeros in the same way when node 1 is a studio effect that yields no octave
  // readings.
  return studio_octave_readings(*s).value_or(std::array<float, 2>{0.0f, 0.0f});
}

}  // namespace fx_core::graph

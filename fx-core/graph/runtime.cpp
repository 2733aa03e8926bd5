#include "fx-core/graph/runtime.hpp"

#include "fx-core/dynamics/node_values.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace fx_core::graph {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The current values of the first min(count, 16) parameters.
struct PlainValues {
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
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(p[i]);
  return v;
}

// Hands the current values of a non-studio node to its state.
void hand_over(GraphNode& node, std::span<const double> p) {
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

GraphFrame process_node(GraphNode& node, GraphFrame in, double tempo_bpm) {
  switch (node.type) {
    case GraphNodeType::StereoInput:
      return in;
    case GraphNodeType::LevelBalance: {
      const double level = node.params[0].smoother.current;
      const double balance = node.params[1].smoother.current;
      return {static_cast<float>((1.0 - std::max(balance, 0.0)) * level * in.left),
              static_cast<float>((1.0 + std::min(balance, 0.0)) * level * in.right)};
    }
    case GraphNodeType::Gain: {
      const double level = node.params[0].smoother.current;
      return {static_cast<float>(level * in.left), static_cast<float>(level * in.right)};
    }
    default:
      break;
  }
  return std::visit(
      Overloaded{
          [&](std::monostate&) { return in; },
          [&](fft_core::design::GraphBiquadNode& s) {
            double l = in.left;
            double r = in.right;
            fft_core::design::graph_biquad_process_frame(s, l, r);
            return GraphFrame{static_cast<float>(l), static_cast<float>(r)};
          },
          [&](GraphEchoNode& s) {
            const auto f = s.process(in.left, in.right);
            return GraphFrame{f.left, f.right};
          },
          [&](GraphPlateNode& s) {
            const auto f = s.process(in.left, in.right);
            return GraphFrame{f.left, f.right};
          },
          [&](stereo::StereoImager& s) {
            const auto f = stereo::stereo_imager_process_frame(s, in.left, in.right);
            return GraphFrame{f.left, f.right};
          },
          [&](dynamics::GraphBusNode& s) {
            const auto f = dynamics::graph_bus_node_process(s, in.left, in.right);
            return GraphFrame{f.left, f.right};
          },
          [&](dynamics::GraphCompressorNode& s) {
            double l = in.left;
            double r = in.right;
            dynamics::graph_compressor_node_process(s, l, r);
            return GraphFrame{static_cast<float>(l), static_cast<float>(r)};
          },
          [&](modulation::GraphChorusNode& s) {
            const auto [l, r] = s.process(in.left, in.right);
            return GraphFrame{l, r};
          },
          [&](studio::GraphPhaserNode& s) {
            const auto f = s.process(in.left, in.right);
            return GraphFrame{f.left, f.right};
          },
          [&](saturation::GraphWaveshaperNode& s) {
            const auto f = saturation::graph_waveshaper_process(s, in.left, in.right);
            return GraphFrame{f.left, f.right};
          },
          [&](StudioNode& s) {
            const auto f = studio_effect_process(s, in.left, in.right, tempo_bpm);
            return GraphFrame{f.left, f.right};
          },
      },
      node.state);
}

void clear_state(GraphNode& node) {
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

void graph_node_update_params(GraphNode& node) {
  if (auto* studio = std::get_if<StudioNode>(&node.state)) {
    studio_effect_apply_params(*studio, node.params);
    return;
  }
  if (node.params.empty()) return;  // the input node: nothing to advance or hand over
  PlainValues v;
  v.count = std::min(node.params.size(), kMaxPlainNodeParams);
  for (std::size_t i = 0; i < v.count; ++i) v.values[i] = graph_param_step(node.params[i]);
  hand_over(node, v.span());
}

GraphFrame graph_process_frame(DspGraphRuntime& runtime, float left, float right) {
  const GraphFrame input{graph_clamp_sample(left), graph_clamp_sample(right)};
  for (const std::size_t index : runtime.order) {
    GraphNode& node = runtime.nodes[index];
    GraphFrame in = input;
    if (node.type != GraphNodeType::StereoInput) {
      double l = 0.0;
      double r = 0.0;
      const auto& inputs = runtime.inputs[index];
      for (std::size_t k = 0; k < inputs.size(); ++k) {
        GraphFrame source = runtime.node_outputs[inputs[k].source];
        if (k < node.rings.size()) source = node.rings[k].exchange(source);
        l += static_cast<double>(source.left) * inputs[k].gain;
        r += static_cast<double>(source.right) * inputs[k].gain;
      }
      in = {graph_clamp_sample(l), graph_clamp_sample(r)};
    }
    graph_node_update_params(node);
    const GraphFrame out = process_node(node, in, runtime.tempo_bpm);
    runtime.node_outputs[index] = {graph_clamp_sample(out.left), graph_clamp_sample(out.right)};
  }
  return runtime.node_outputs[runtime.output];
}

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

bool graph_set_param(DspGraphRuntime& runtime, NodeId node, ParamId id, double value) {
  if (!std::isfinite(value)) return false;
  GraphNode* n = graph_find_node(runtime, node);
  if (n == nullptr) return false;
  for (GraphParamState& p : n->params) {
    if (p.descriptor.id != id) continue;
    const auto target = clamp_param_value(p.descriptor, value);
    if (!target) return false;
    p.smoother.target = *target;
    return true;
  }
  return false;
}

void graph_reset(DspGraphRuntime& runtime) {
  for (GraphNode& node : runtime.nodes) {
    for (GraphParamState& p : node.params) {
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
  }
  for (GraphFrame& f : runtime.node_outputs) f = GraphFrame{};
}

namespace {

const StudioNode* studio_at(const DspGraphRuntime& runtime, NodeId node) {
  const GraphNode* n = graph_find_node(runtime, node);
  return n == nullptr ? nullptr : std::get_if<StudioNode>(&n->state);
}

}  // namespace

std::optional<std::array<double, 2>> graph_expander_meters(const DspGraphRuntime& runtime, NodeId node) {
  const StudioNode* s = studio_at(runtime, node);
  if (s == nullptr) return std::nullopt;
  return studio_expander_readings(*s);
}

std::optional<float> graph_dynamic_eq_reduction(const DspGraphRuntime& runtime, NodeId node) {
  const StudioNode* s = studio_at(runtime, node);
  if (s == nullptr) return std::nullopt;
  const auto r = studio_dynamic_eq_readings(*s);
  if (!r) return std::nullopt;
  const float a = r->gain_left_db;
  const float b = r->gain_right_db;
  const double larger = std::isnan(a) ? b : std::max(a, b);
  return static_cast<float>((1.0 - r->listen) * std::min(larger, std::max(-r->range_db, 0.0)));
}

std::array<float, 2> graph_envelope_filter_meters(const DspGraphRuntime& runtime) {
  const StudioNode* s = studio_at(runtime, 1);
  if (s == nullptr) return {0.0f, 0.0f};
  return studio_envelope_filter_readings(*s).value_or(std::array<float, 2>{0.0f, 0.0f});
}

std::array<float, 2> graph_octave_meters(const DspGraphRuntime& runtime) {
  const StudioNode* s = studio_at(runtime, 1);
  if (s == nullptr) return {0.0f, 0.0f};
  return studio_octave_readings(*s).value_or(std::array<float, 2>{0.0f, 0.0f});
}

}  // namespace fx_core::graph

/*
 * Builds a runnable graph from a document in two stages: compile_graph does the checking, sizing
 * and parameter resolution that can fail, and graph_instantiate turns its result into live node
 * states. The first stage adds delay rings and effect histories against a fixed budget before it
 * prepares the nodes, then totals the runtime's storage. Document nodes, input delays, compiled
 * nodes, input lists and runtime nodes are matched by position, so no loop may skip or reorder a
 * node. The second stage dereferences the prepared layouts without testing them and therefore
 * depends on the first having filled them.
 */
#include "fx-core/graph/compile.hpp"

#include "fx-core/dynamics/node_values.hpp"

#include <cmath>
#include <utility>

#include "fx-core/modulation/graph_chorus_node.hpp"

namespace fx_core::graph {

namespace {

rk::unexpected<GraphError> fail(GraphErrorKind kind) { return rk::unexpected(GraphError::of(kind)); }
rk::unexpected<GraphError> storage_fail(StorageError e) { return rk::unexpected(GraphError::storage_error(e)); }

bool rate_supported(float rate) {
  return std::isfinite(rate) && rate >= kMinGraphSampleRate && rate <= kMaxGraphSampleRate;
}

// Bytes of the echo histories: (max(frames, 12) + 4) x 8 with frames =
// ceil(max(capacity, 1) x max(rate, 1000) / 1000) in single precision.
std::uint64_t echo_history_bytes(float capacity_ms, float rate) {
  // For 350 ms at 48000 Hz this is 16800 frames, and the result below is (16800 + 4) x 8 = 134432
  // bytes. The smallest possible result is 16 x 8 = 128 bytes.
  const float frames = std::ceil(std::max(capacity_ms, 1.0f) * std::max(rate, 1000.0f) / 1000.0f);
  return (std::max<std::uint64_t>(static_cast<std::uint64_t>(frames), 12) + 4) * 8;
}

// Bytes of the chorus node's two lines: (ceil(60 ms in frames) + 8) x 8.
std::uint64_t chorus_history_bytes(float rate) {
  // At 48000 Hz this is 2880 frames, so the lines take 2888 x 8 = 23104 bytes. The rate must
  // already be known to be finite, because the result is cast to an integer.
  const float frames = std::ceil(60.0f * rate / 1000.0f);
  return (static_cast<std::uint64_t>(frames) + 8) * 8;
}

constexpr std::uint64_t kPhaserBytesPerStage = 32;

// The sample memory a node's histories take, or the storage error of its
// preparation.
rk::expected<std::uint64_t, GraphError> node_history_bytes(const DocumentNode& node, float rate) {
  // Works from the document alone, before any node is prepared, so a graph over budget is refused
  // early. The plate layout and studio descriptor made here are dropped after their size is read;
  // compile_graph makes them again to keep.
  switch (node.kind.code) {
    case NodeCode::Echo: return echo_history_bytes(node.kind.echo_capacity_ms(), rate);
    case NodeCode::PlateReverb: {
      auto layout = reverb::plate_reverb_layout(rate);
      if (!layout) return storage_fail(layout.error());
      return layout->storage().bytes;
    }
    case NodeCode::Chorus: return chorus_history_bytes(rate);
    case NodeCode::Phaser: {
      const std::uint32_t stages = node.kind.phaser_stages();
      // The stage count is checked only here. The later pass in compile_graph copies it as it is,
      // so this pass has to run first. Six stages take 192 bytes.
      if (stages < 2 || stages > 12) return storage_fail(StorageError::InvalidShape);
      return kPhaserBytesPerStage * stages;
    }
    default: break;
  }
  // Codes that are neither handled above nor studio codes count as 0 bytes. An unknown code gets
  // through here too and is refused later by the is_known_code test.
  if (is_studio_code(node.kind.code)) {
    const StudioDescriptor d = prepare_studio_descriptor(node.kind.code_word(), rate);
    if (!d.valid()) return storage_fail(d.error);
    return studio_history_bytes(d);
  }
  return 0;
}

// What the node's effect state takes beyond its parameter list.
rk::expected<StorageSize, StorageError> node_state_storage(const CompiledNode& node) {
  // At most one of these layouts is set, since compile_graph fills them from a switch on the
  // node's code. A node with none of them is counted as the plain state variant with no allocation
  // of its own.
  if (node.studio) return studio_storage_layout(*node.studio);
  // An overflow here becomes the largest possible size. Added to a total that is already above 0,
  // it overflows again, so the caller reports it through Account.
  if (node.plate)
    return history::checked_add(StorageSize{sizeof(GraphPlateNode), 0}, node.plate->storage())
        .value_or(StorageSize{~0ull, ~0ull});
  // The channel count is used as the number of allocations.
  if (node.echo) return StorageSize{sizeof(GraphEchoNode) + node.echo->bytes, node.echo->channels};
  return StorageSize{sizeof(GraphNodeState), 0};
}

// Checked running sum; false once an addition overflowed.
struct Account {
  StorageSize total;
  bool ok = true;
  void add(StorageSize s) {
    // The failure is sticky: later additions are ignored and the total keeps its last good value,
    // so callers need to test ok only once at the end.
    if (!ok) return;
    if (auto sum = history::checked_add(total, s)) {
      total = *sum;
    } else {
      ok = false;
    }
  }
  void add_bytes(std::uint64_t count, std::uint64_t each, std::uint64_t allocations) {
    std::uint64_t bytes = 0;
    // The product is checked before the sum, because a wrapped product could look like a small,
    // valid size.
    if (__builtin_mul_overflow(count, each, &bytes)) {
      ok = false;
      return;
    }
    add(StorageSize{bytes, allocations});
  }
};

// Must accept any flag, since graph_instantiate calls it for every node and not just for biquads.
// Values above 4 never reach the cast.
fft_core::design::BiquadKind biquad_kind_of(std::uint8_t flag) {
  return flag <= 4 ? static_cast<fft_core::design::BiquadKind>(flag) : fft_core::design::BiquadKind::kPeak;
}

// Expects values in descriptor order, as the indices below depend on it, and the layout that
// belongs to the node's type to be present.
GraphNodeState build_state(CompiledNode& node, std::span<const double> values, float rate) {
  using fft_core::design::BiquadKind;
  // A code without a type is treated as a stereo input, which ends in the default case and carries
  // no state.
  switch (node_type_for_code(node.kind.code).value_or(GraphNodeType::StereoInput)) {
    case GraphNodeType::Biquad: {
      fft_core::design::BiquadDesign d;
      d.kind = biquad_kind_of(node.kind.flag);
      d.freq_hz = values[0];
      // Lowpass and highpass have no gain parameter, so their second value is the Q. The other
      // kinds have gain second and Q third.
      const bool pass = d.kind == BiquadKind::kLowpass || d.kind == BiquadKind::kHighpass;
      d.gain_db = pass ? 0.0 : values[1];
      d.q = pass ? values[1] : values[2];
      return fft_core::design::init_graph_biquad(d, rate);
    }
    case GraphNodeType::Echo: return GraphNodeState(std::in_place_type<GraphEchoNode>, *node.echo, values);
    case GraphNodeType::PlateReverb: return GraphNodeState(std::in_place_type<GraphPlateNode>, *node.plate, values);
    case GraphNodeType::StereoImager: return stereo::stereo_imager_new(values, rate);
    case GraphNodeType::StereoBus: return dynamics::graph_bus_node_new(values, rate);
    case GraphNodeType::Compressor: return dynamics::graph_compressor_node_new(values, rate);
    case GraphNodeType::Chorus: {
      std::array<float, modulation::kGraphChorusParams> v{};
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(values[i]);
      return GraphNodeState(std::in_place_type<modulation::GraphChorusNode>, v, rate);
    }
    case GraphNodeType::Phaser:
      return GraphNodeState(std::in_place_type<studio::GraphPhaserNode>, node.phaser_stages,
                            dynamics::narrow_node_values<studio::kGraphPhaserParamCount>(values), rate);
    case GraphNodeType::Waveshaper: return saturation::graph_waveshaper_node_new(node.kind.flag, values[0], values[1]);
    case GraphNodeType::Studio: return studio_effect_new(*node.studio, values);
    default: return std::monostate{};
  }
}

}  // namespace

rk::expected<CompiledGraph, GraphError> compile_graph(const GraphDocument& document, float sample_rate_hz) {
  auto validated = validate_graph_document(document);
  if (!validated) return rk::unexpected(std::move(validated.error()));
  CompiledGraph compiled;
  // The plan reads the validated graph, so it has to be made before the next line moves that graph
  // away.
  compiled.latency = plan_latency_compensation(document, *validated);
  compiled.graph = std::move(*validated);
  compiled.sample_rate_hz = sample_rate_hz;
  const auto& nodes = document.nodes;

  // Delay rings: one frame of two f32 per delayed frame.
  std::uint64_t ring_bytes = 0;
  for (const auto& delays : compiled.latency.input_delays) {
    for (const std::uint64_t d : delays) {
      std::uint64_t bytes = 0;
      // Both the product and the running sum are checked. A delay of 480 frames adds 3840 bytes.
      if (__builtin_mul_overflow(d, std::uint64_t{8}, &bytes) ||
          __builtin_add_overflow(ring_bytes, bytes, &ring_bytes)) {
        return storage_fail(StorageError::CapacityOverflow);
      }
    }
  }

  // Has to come before the history sizes, which convert products of the rate to integers; a NaN or
  // infinite rate would make that conversion undefined.
  if (!rate_supported(sample_rate_hz)) return fail(GraphErrorKind::InvalidSampleRate);
  std::uint64_t history = ring_bytes;
  if (history > kGraphHistoryBudgetBytes) return fail(GraphErrorKind::TooLarge);
  for (const DocumentNode& node : nodes) {
    auto bytes = node_history_bytes(node, sample_rate_hz);
    if (!bytes) return rk::unexpected(std::move(bytes.error()));
    // The overflow test comes first because a wrapped sum could fall below the budget. A total
    // equal to the budget is still accepted.
    if (__builtin_add_overflow(history, *bytes, &history) || history > kGraphHistoryBudgetBytes) {
      return fail(GraphErrorKind::TooLarge);
    }
  }
  compiled.history_bytes = history;

  compiled.nodes.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const DocumentNode& node = nodes[i];
    CompiledNode c;
    c.kind = node.kind;
    c.id = node.id;
    const auto descriptors = node_param_descriptors(node.kind);
    auto params = resolve_node_params(node, descriptors, sample_rate_hz);
    if (!params) return rk::unexpected(std::move(params.error()));
    c.params = std::move(*params);
    c.ring_frames = compiled.latency.input_delays[i];
    if (!is_known_code(node.kind.code)) return rk::unexpected(GraphError::invalid("unknown graph node kind"));
    switch (node.kind.code) {
      case NodeCode::PlateReverb: {
        auto layout = reverb::plate_reverb_layout(sample_rate_hz);
        if (!layout) return storage_fail(layout.error());
        c.plate = *layout;
        break;
      }
      case NodeCode::Echo: {
        auto layout = delay::echo_layout(node.kind.echo_capacity_ms(), sample_rate_hz);
        // Whatever the reason for the failed layout, it is reported as a capacity overflow.
        if (!layout) return storage_fail(StorageError::CapacityOverflow);
        c.echo = *layout;
        break;
      }
      case NodeCode::Phaser: c.phaser_stages = node.kind.phaser_stages(); break;
      default:
        if (is_studio_code(node.kind.code)) {
          StudioDescriptor d = prepare_studio_descriptor(node.kind.code_word(), sample_rate_hz);
          if (!d.valid()) return storage_fail(d.error);
          c.studio = std::move(d);
        }
        break;
    }
    compiled.nodes.push_back(std::move(c));
  }

  // Everything the runtime allocates; only overflow is an error here.
  Account account;
  // These three lines stand for the runtime's node, order and output frame arrays, each as one
  // allocation. They count elements before any of the arrays exists.
  account.add_bytes(nodes.size(), sizeof(GraphNode), 1);
  account.add_bytes(nodes.size(), sizeof(std::size_t), 1);
  account.add_bytes(nodes.size(), sizeof(stereo::StereoFrame), 1);
  for (std::size_t i = 0; i < compiled.nodes.size(); ++i) {
    const CompiledNode& c = compiled.nodes[i];
    account.add_bytes(compiled.graph.inputs[i].size(), sizeof(GraphInput), 1);
    account.add_bytes(c.params.size(), sizeof(GraphParamState), 1);
    for (const std::uint64_t d : c.ring_frames) {
      // An input without delay needs no ring memory and adds no allocation.
      if (d > 0) account.add_bytes(d, sizeof(stereo::StereoFrame), 1);
    }
    auto state = node_state_storage(c);
    if (!state) return storage_fail(state.error());
    account.add(*state);
  }
  if (!account.ok) return storage_fail(StorageError::CapacityOverflow);
  compiled.memory = account.total;
  return compiled;
}

// Takes the compiled graph by value and moves its order and input lists into the runtime, so a
// caller that wants to keep the graph must pass a copy.
DspGraphRuntime graph_instantiate(CompiledGraph compiled) {
  DspGraphRuntime runtime;
  const float rate = compiled.sample_rate_hz;
  runtime.sample_rate_hz = rate;
  runtime.nodes.reserve(compiled.nodes.size());
  for (CompiledNode& c : compiled.nodes) {
    GraphNode node;
    node.type = node_type_for_code(c.kind.code).value_or(GraphNodeType::StereoInput);
    node.id = c.id;
    node.biquad_kind = biquad_kind_of(c.kind.flag);
    std::vector<double> values;
    values.reserve(c.params.size());
    node.params.reserve(c.params.size());
    // Values and parameter states are filled in the same pass, so one index refers to the same
    // parameter in both. The effect state and the smoother also start from the same resolved
    // number.
    for (const ResolvedParam& p : c.params) {
      values.push_back(p.value);
      node.params.push_back(
          GraphParamState{dynamics::smoother_new_ms(p.value, p.smoothing_ms, static_cast<double>(rate)), p.descriptor});
    }
    node.state = build_state(c, values, rate);
    node.rings.reserve(c.ring_frames.size());
    // Rings of length 0 are created as well, which keeps the ring index equal to the input index.
    for (const std::uint64_t d : c.ring_frames) node.rings.emplace_back(d);
    runtime.nodes.push_back(std::move(node));
  }
  runtime.order = std::move(compiled.graph.order);
  runtime.inputs = std::move(compiled.graph.inputs);
  runtime.output = compiled.graph.output;
  // Sized from the finished node list, so it has to follow the loop. Every node starts with a
  // default frame as its output.
  runtime.node_outputs.assign(runtime.nodes.size(), stereo::StereoFrame{});
  runtime.history_bytes = compiled.history_bytes;
  runtime.total_latency = compiled.latency.total_latency;
  runtime.tempo_bpm = kGraphTempoBpm;
  return runtime;
}

rk::expected<DspGraphRuntime, GraphError> build_graph_runtime(const GraphDocument& document, float sample_rate_hz) {
  auto compiled = compile_graph(document, sample_rate_hz);
  if (!compiled) return rk::unexpected(std::move(compiled.error()));
  return graph_instantiate(std::move(*compiled));
}

}  // namespace fx_core::graph

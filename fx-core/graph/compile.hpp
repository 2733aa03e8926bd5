#pragma once
// Graph compilation: a validated document made ready for one sample rate
// (latency plan, sample-memory budget, physical parameter values, prepared
// effect material, memory accounting), then instantiated into a runtime.
// Everything here runs when a graph is built, never per frame; nothing is
// allocated for the runtime before compilation has succeeded.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/expected.hpp"
#include "fx-core/delay/echo.hpp"
#include "fx-core/graph/document.hpp"
#include "fx-core/graph/latency.hpp"
#include "fx-core/graph/runtime.hpp"
#include "fx-core/graph/studio.hpp"
#include "fx-core/graph/validate.hpp"
#include "fx-core/reverb/plate_reverb.hpp"

namespace fx_core::graph {

// The most sample memory (delay rings and effect histories) one graph may
// hold.
inline constexpr std::uint64_t kGraphHistoryBudgetBytes = 67108864;

struct CompiledNode {
  GraphNodeKind kind;
  NodeId id = 0;
  std::vector<ResolvedParam> params;       // descriptor order
  std::vector<std::uint64_t> ring_frames;  // one per input when compensated
  std::optional<StudioDescriptor> studio;
  std::optional<reverb::PlateLayout> plate;
  std::optional<delay::EchoLayout> echo;
  std::uint32_t phaser_stages = 0;
};

struct CompiledGraph {
  ValidatedGraph graph;
  LatencyPlan latency;
  std::uint64_t history_bytes = 0;
  StorageSize memory;  // everything the runtime will allocate
  float sample_rate_hz = 48000.0f;
  std::vector<CompiledNode> nodes;  // document order
};

rk::expected<CompiledGraph, GraphError> compile_graph(const GraphDocument& document, float sample_rate_hz);

// Allocates and initialises every node; cannot fail.
DspGraphRuntime graph_instantiate(CompiledGraph compiled);

// `compile_graph` then `graph_instantiate`.
rk::expected<DspGraphRuntime, GraphError> build_graph_runtime(const GraphDocument& document, float sample_rate_hz);

}  // namespace fx_core::graph

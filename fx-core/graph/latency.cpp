/*
 * Works out when each node's output arrives, counted in frames, and how long each early input must
 * be held so that all inputs of a node line up. One pass over the validated order carries arrival
 * times from sources to destinations, and the arrival at the output node becomes the total
 * latency.
 */
#include "fx-core/graph/latency.hpp"

#include <algorithm>
#include <array>

#include "fx-core/dynamics/studio_limiter.hpp"
#include "fx-core/gate/expander.hpp"

namespace fx_core::graph {

namespace {

constexpr std::uint64_t kOversamplerLatencyFrames = 42;

}  // namespace

std::uint64_t node_latency_frames(const GraphNodeKind& kind) {
  switch (kind.code) {
    case NodeCode::Saturation:
    case NodeCode::HarmonicDrive: return kOversamplerLatencyFrames;
    case NodeCode::Limiter: return static_cast<std::uint64_t>(dynamics::kLimiterLatencyFrames);
    case NodeCode::Expander:
      // A setting above 3 runs as 3, as the expander itself reads it.
      return gate::lookahead_length(kind.flag);
    default: return 0;
  }
}

LatencyPlan plan_latency_compensation(const GraphDocument& document, const ValidatedGraph& graph) {
  LatencyPlan plan;
  const auto& nodes = document.nodes;
  plan.input_delays.resize(nodes.size());
  const bool any_latency =
      std::any_of(nodes.begin(), nodes.end(), [](const DocumentNode& n) { return node_latency_frames(n.kind) != 0; });
  // input_delays is already sized here, so it can be indexed by node even when nothing needs
  // delaying.
  if (!any_latency) return plan;

  std::vector<std::uint64_t> arrival(nodes.size(), 0);
  // Relies on the order placing sources before the nodes they feed; otherwise arrival would still
  // read 0 for a source.
  for (const std::size_t c : graph.order) {
    const auto& inputs = graph.inputs[c];
    std::uint64_t latest = 0;
    for (const GraphInput& in : inputs) latest = std::max(latest, arrival[in.source]);
    const bool misaligned =
        std::any_of(inputs.begin(), inputs.end(), [&](const GraphInput& in) { return arrival[in.source] != latest; });
    if (misaligned) {
      auto& delays = plan.input_delays[c];
      delays.reserve(inputs.size());
      // With a limiter path arriving at 384 and a direct path at 0, latest is 384 and the delays
      // are 0 and 384.
      for (const GraphInput& in : inputs) delays.push_back(latest - arrival[in.source]);
    }
    arrival[c] = latest + node_latency_frames(nodes[c].kind);
  }
  plan.total_latency = arrival[graph.output];
  return plan;
}

}  // namespace fx_core::graph

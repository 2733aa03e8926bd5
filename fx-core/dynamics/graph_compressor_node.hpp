#pragma once
// The processing graph's compressor node: a `StudioCompressor` with a
// parallel dry/wet and sidechain listening, driven by the node's 16
// parameter values in descriptor order (threshold, ratio, attack, release,
// knee, makeup, dry/wet, sidechain low cut, sidechain high cut, RMS
// average, peak/RMS blend, reduction limit, gain hold, program release,
// stereo link, listen). Audio-thread safe after construction.
#include <array>
#include <span>

#include "fx-core/dynamics/compressor.hpp"

namespace fx_core::dynamics {

inline constexpr std::size_t kGraphCompressorParamCount = 16;

struct GraphCompressorNode {
  StudioCompressor compressor;
  std::array<float, kGraphCompressorParamCount> values{};
  float dry_wet = 1.0f;
};

// `values` holds at least 16 entries (fewer is a programming error).
GraphCompressorNode graph_compressor_node_new(std::span<const double> values, float sample_rate_hz);
// Called every frame with the current values; changes reach the compressor
// only when a value really differs.
void graph_compressor_node_set_params(GraphCompressorNode& node, std::span<const double> values);
void graph_compressor_node_process(GraphCompressorNode& node, double& left, double& right);

}  // namespace fx_core::dynamics

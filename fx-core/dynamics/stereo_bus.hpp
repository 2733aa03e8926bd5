#pragma once
// The stereo bus of the limiter module and the graph's bus node: an
// optional full-band compressor (one gain computer on the louder channel)
// followed by the sample-ceiling peak guard. Audio-thread safe after
// construction; the compressor keeps its running gain across settings
// changes unless it is switched off and on again.
#include <array>
#include <span>

#include "fx-core/dynamics/compressor.hpp"
#include "fx-core/output/peak_guard.hpp"

namespace fx_core::dynamics {

struct StereoBusSettings {
  bool compressor_on = false;
  CompressorSettings compressor;
  float sample_ceiling = 0.95f;  // linear
  float peak_guard_release_ms = 60.0f;
};

struct StereoBus {
  bool compressor_on = false;
  CompressorChannel channel;
  output::PeakGuard guard;
  float sample_rate_hz = 48000.0f;  // 1000 .. 768000
};

StereoBus stereo_bus_new(const StereoBusSettings& settings, float sample_rate_hz);
void stereo_bus_set_params(StereoBus& bus, const StereoBusSettings& settings);
stereo::StereoFrame stereo_bus_process_frame(StereoBus& bus, float left, float right);
// Clears the compressor's and the guard's running state.
void stereo_bus_reset(StereoBus& bus);

// Graph node type 7. Values in descriptor order: compressor on, threshold,
// ratio, attack, release, knee, makeup, sample ceiling, peak-guard release.
inline constexpr std::size_t kGraphBusParamCount = 9;

struct GraphBusNode {
  StereoBus bus;
  std::array<float, kGraphBusParamCount> values{};
};

GraphBusNode graph_bus_node_new(std::span<const double> values, float sample_rate_hz);
// Called every frame; the bus is updated only when a value differs. The
// node processes with stereo_bus_process_frame on its bus.
void graph_bus_node_set_params(GraphBusNode& node, std::span<const double> values);

}  // namespace fx_core::dynamics

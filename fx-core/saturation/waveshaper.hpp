#pragma once
// The graph's waveshaper node (node type 9): a memoryless stereo clipper
// with four curves, no latency and no state besides its settings.
// Audio-thread safe: nothing allocates.
#include <array>
#include <cstdint>

#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::saturation {

// Curve byte: 1 tanh, 2 hard clip at +-1, 3 asymmetric exponential, any
// other value the cubic d - d^3/3.
float waveshaper_curve(std::uint8_t curve, float x);

struct GraphWaveshaperNode {
  struct Channel {
    float drive_gain = 1.0f;  // linear
    float output_gain = 1.0f;
    std::uint8_t curve = 0;
  };
  float drive_db = 0.0f;  // the pair last applied, narrowed to f32
  float output = 1.0f;
  std::array<Channel, 2> channels{};
};

GraphWaveshaperNode graph_waveshaper_node_new(std::uint8_t curve, double drive_db, double output_gain);
// Updates both channels only when the (drive, output) pair changed.
void graph_waveshaper_set(GraphWaveshaperNode& node, double drive_db, double output_gain);
stereo::StereoFrame graph_waveshaper_process(const GraphWaveshaperNode& node, float left, float right);

}  // namespace fx_core::saturation

#pragma once
// The processing graph's biquad node: a stereo Direct Form I section with
// the node's own clamps and a redesign cache, so that gliding parameters
// only pay for a design when the clamped values really change.
// Audio-thread safe: nothing here allocates.
#include <array>

#include "fft-core/design/biquad.hpp"

namespace fft_core::design {

struct GraphBiquadNode {
  std::array<BiquadHistory, 2> history{};  // left, right
  double sample_rate_hz = 48000.0;
  BiquadCoefficients coefficients{};
  BiquadDesign design{};  // the clamped design last applied
};

// The node's clamps: non-finite frequency 1000 Hz, gain 0 dB, Q 0.707; then
// frequency to [20, 0.45 * rate], gain to [-24, 24] dB, Q to [0.1, 24].
BiquadDesign clamp_graph_biquad_design(const BiquadDesign& design, double sample_rate_hz);

// Rate clamped to [8000, 384000], 48000 when not finite.
GraphBiquadNode init_graph_biquad(const BiquadDesign& design, float sample_rate_hz);

// Redesigns only when the clamped design differs from the stored one; the
// histories are kept across a redesign.
void update_graph_biquad(GraphBiquadNode& node, const BiquadDesign& design);

// Zeroes the histories, keeps coefficients and design.
void graph_biquad_clear(GraphBiquadNode& node);

inline void graph_biquad_process_frame(GraphBiquadNode& node, double& left, double& right) {
  left = biquad_step(node.coefficients, node.history[0], left);
  right = biquad_step(node.coefficients, node.history[1], right);
}

}  // namespace fft_core::design

/*
 * Keeps a node's coefficients in step with its clamped design. Initialisation fixes the rate,
 * which later updates reuse for clamping and designing, so a node must come from init_graph_biquad
 * before it is updated at a rate other than the default.
 */
#include "fft-core/design/graph_biquad.hpp"

#include <algorithm>
#include <cmath>

namespace fft_core::design {

BiquadDesign clamp_graph_biquad_design(const BiquadDesign& d, double rate) {
  BiquadDesign out = d;
  const double f = std::isfinite(d.freq_hz) ? d.freq_hz : 1000.0;
  const double g = std::isfinite(d.gain_db) ? d.gain_db : 0.0;
  const double q = std::isfinite(d.q) ? d.q : 0.707;
  // The upper limit is applied last and wins; at the lowest node rate, 8000 Hz, it is 3600 Hz.
  out.freq_hz = std::min(std::max(f, 20.0), 0.45 * rate);
  out.gain_db = std::min(std::max(g, -24.0), 24.0);
  out.q = std::min(std::max(q, 0.1), 24.0);
  return out;
}

GraphBiquadNode init_graph_biquad(const BiquadDesign& design, float sample_rate_hz) {
  GraphBiquadNode node;
  const double rate = static_cast<double>(sample_rate_hz);
  node.sample_rate_hz = std::isfinite(rate) ? std::min(std::max(rate, 8000.0), 384000.0) : 48000.0;
  node.design = clamp_graph_biquad_design(design, node.sample_rate_hz);
  node.coefficients = design_biquad(node.design, node.sample_rate_hz);
  return node;
}

void update_graph_biquad(GraphBiquadNode& node, const BiquadDesign& design) {
  const BiquadDesign d = clamp_graph_biquad_design(design, node.sample_rate_hz);
  // Both sides are clamped, so moving from 30 dB to 40 dB compares 24 with 24 and costs no
  // redesign.
  if (d.freq_hz == node.design.freq_hz && d.gain_db == node.design.gain_db && d.q == node.design.q &&
      d.kind == node.design.kind) {
    return;
  }
  node.coefficients = design_biquad(d, node.sample_rate_hz);
  node.design = d;
}

void graph_biquad_clear(GraphBiquadNode& node) { node.history = {}; }

}  // namespace fft_core::design

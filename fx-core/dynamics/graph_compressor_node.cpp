/*
 * Runs a stereo frame of doubles through a single-precision compressor, applies the returned gains
 * to the original doubles, then mixes the dry, compressed and sidechain signals. The 16 node
 * values split three ways: 0 to 5 become settings, 7 to 15 become params, and 6 is the dry/wet
 * mix, which stays in the node. The last narrowed values are kept, and each update is compared
 * with them before the compressor is touched.
 */
#include "fx-core/dynamics/graph_compressor_node.hpp"

#include "fx-core/dynamics/node_values.hpp"

namespace fx_core::dynamics {
namespace {

CompressorSettings settings_of(const std::array<float, kGraphCompressorParamCount>& v) {
  return CompressorSettings{v[0], v[1], v[2], v[3], v[4], v[5]};
}

CompressorParams params_of(const std::array<float, kGraphCompressorParamCount>& v) {
  CompressorParams p;
  p.sidechain_low_cut_hz = v[7];
  p.sidechain_high_cut_hz = v[8];
  p.rms_average_ms = v[9];
  p.peak_rms_blend = v[10];
  p.reduction_limit_db = v[11];
  p.gain_hold_ms = v[12];
  p.program_release = v[13];
  p.stereo_link = v[14];
  p.listen = v[15] >= 0.5f;
  return p;
}

}  // namespace

GraphCompressorNode graph_compressor_node_new(std::span<const double> values, float sample_rate_hz) {
  GraphCompressorNode node;
  node.values = narrow_node_values<kGraphCompressorParamCount>(values);
  node.compressor = studio_compressor_new(settings_of(node.values), sample_rate_hz);
  studio_compressor_apply_params(node.compressor, params_of(node.values));
  node.dry_wet = node.values[6];
  return node;
}

void graph_compressor_node_set_params(GraphCompressorNode& node, std::span<const double> values) {
  const auto v = narrow_node_values<kGraphCompressorParamCount>(values);
  // The two ranges skip index 6, so moving dry/wet alone never reaches the compressor. A NaN
  // compares unequal even to itself, so while one is present its group is applied again on every
  // call.
  if (node_values_differ(v, node.values, 0, 5)) studio_compressor_set_settings(node.compressor, settings_of(v));
  if (node_values_differ(v, node.values, 7, 15)) studio_compressor_apply_params(node.compressor, params_of(v));
  node.values = v;
  node.dry_wet = v[6];
}

void graph_compressor_node_process(GraphCompressorNode& node, double& left, double& right) {
  const CompressorOutput o =
      studio_compressor_process(node.compressor, static_cast<float>(left), static_cast<float>(right));
  const double w = node.dry_wet;
  const double x[2] = {left, right};
  const double gain[2] = {o.gain_left, o.gain_right};
  const double side[2] = {o.sidechain_left, o.sidechain_right};
  double out[2];
  for (int ch = 0; ch < 2; ++ch) {
    // The exact ends are separate cases so that w = 0 returns the input bit for bit, even if the
    // gain is not finite.
    if (w == 0.0) {
      out[ch] = x[ch];
    } else if (w == 1.0) {
      out[ch] = gain[ch] * x[ch];
    } else {
      // For x = 0.8, gain 0.5 and w = 0.25 this gives 0.6 + 0.1 = 0.7.
      out[ch] = x[ch] * (1.0 - w) + gain[ch] * x[ch] * w;
    }
    const double a = o.listen;
    if (a == 1.0) {
      out[ch] = side[ch];
    } else if (a != 0.0) {
      out[ch] = out[ch] + a * (side[ch] - out[ch]);
    }
  }
  left = out[0];
  right = out[1];
}

}  // namespace fx_core::dynamics

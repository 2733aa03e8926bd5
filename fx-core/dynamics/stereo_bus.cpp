/*
 * Scales each frame by an optional compressor's gain and then passes it through a peak guard,
 * which runs whether or not the compressor is on. Both channels share one gain, computed from the
 * louder of them, so the stereo balance is kept. The running state lives in the bus; the graph
 * node only narrows its values and forwards them when one has changed.
 */
#include "fx-core/dynamics/stereo_bus.hpp"

#include "fx-core/dsp_math.hpp"
#include "fx-core/dynamics/node_values.hpp"

#include <algorithm>
#include <cmath>

namespace fx_core::dynamics {
namespace {

StereoBusSettings settings_of(const std::array<float, kGraphBusParamCount>& v) {
  StereoBusSettings s;
  s.compressor_on = v[0] >= 0.5f;
  s.compressor = CompressorSettings{v[1], v[2], v[3], v[4], v[5], v[6]};
  s.sample_ceiling = v[7];
  s.peak_guard_release_ms = v[8];
  return s;
}

}  // namespace

StereoBus stereo_bus_new(const StereoBusSettings& settings, float sample_rate_hz) {
  StereoBus bus;
  // The finite test is needed because a NaN would pass through min and max unchanged.
  bus.sample_rate_hz =
      std::isfinite(sample_rate_hz) ? std::min(std::max(sample_rate_hz, 1000.0f), 768000.0f) : 48000.0f;
  bus.guard = output::peak_guard_new(output::PeakGuardSettings{}, bus.sample_rate_hz);
  output::peak_guard_set(bus.guard, settings.sample_ceiling, settings.peak_guard_release_ms);
  bus.compressor_on = settings.compressor_on;
  if (bus.compressor_on) bus.channel = compressor_channel_new(settings.compressor, bus.sample_rate_hz);
  return bus;
}

void stereo_bus_set_params(StereoBus& bus, const StereoBusSettings& settings) {
  if (settings.compressor_on) {
    if (bus.compressor_on) {
      compressor_channel_set_settings(bus.channel, settings.compressor);
    } else {
      // Going from off to on builds a fresh channel, so gain reduction left from before the
      // switch-off does not resume.
      bus.channel = compressor_channel_new(settings.compressor, bus.sample_rate_hz);
    }
  }
  bus.compressor_on = settings.compressor_on;
  output::peak_guard_set(bus.guard, settings.sample_ceiling, settings.peak_guard_release_ms);
}

stereo::StereoFrame stereo_bus_process_frame(StereoBus& bus, float left, float right) {
  if (bus.compressor_on) {
    // Zeroed before detection, so a non-finite sample cannot enter the gain state that later
    // frames build on. With the compressor off, samples reach the guard as they came.
    if (!std::isfinite(left)) left = 0.0f;
    if (!std::isfinite(right)) right = 0.0f;
    // For left 0.5 and right -0.8 the detector sees 0.8. The result is in dB while makeup_gain is
    // linear, hence the conversion before they are multiplied.
    const float g = compressor_gain_step(bus.channel, std::max(std::fabs(left), std::fabs(right)));
    const float gain = db_to_gain_f32(g) * bus.channel.makeup_gain;
    left *= gain;
    right *= gain;
  }
  return output::peak_guard_process_frame(bus.guard, left, right);
}

void stereo_bus_reset(StereoBus& bus) {
  bus.channel.gain_db = 0.0f;
  bus.channel.program_level = 0.0f;
  bus.channel.hold_countdown = 0;
  output::peak_guard_reset(bus.guard);
}

GraphBusNode graph_bus_node_new(std::span<const double> values, float sample_rate_hz) {
  GraphBusNode node;
  node.values = narrow_node_values<kGraphBusParamCount>(values);
  node.bus = stereo_bus_new(settings_of(node.values), sample_rate_hz);
  return node;
}

void graph_bus_node_set_params(GraphBusNode& node, std::span<const double> values) {
  const auto v = narrow_node_values<kGraphBusParamCount>(values);
  if (!node_values_differ(v, node.values)) return;
  stereo_bus_set_params(node.bus, settings_of(v));
  node.values = v;
}

}  // namespace fx_core::dynamics

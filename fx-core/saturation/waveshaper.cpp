/*
 * Clips each channel by a stored curve between an input and an output gain. Settings are converted
 * from decibels at creation or on a change and copied into both channels, so processing only reads
 * the node and carries nothing between samples.
 */
#include "fx-core/saturation/waveshaper.hpp"

#include <algorithm>
#include <cmath>

#include "fx-core/dsp_math.hpp"

namespace fx_core::saturation {
namespace {

void set_channels(GraphWaveshaperNode& node) {
  const float drive_gain = db_to_gain_f32(node.drive_db);
  for (auto& ch : node.channels) {
    ch.drive_gain = drive_gain;
    ch.output_gain = node.output;
  }
}

float shape(const GraphWaveshaperNode::Channel& ch, float x) {
  return waveshaper_curve(ch.curve, x * ch.drive_gain) * ch.output_gain;
}

}  // namespace

float waveshaper_curve(std::uint8_t curve, float x) {
  const float b = std::clamp(x, -3.0f, 3.0f);
  // The cubic is flat at +-1, where it reaches 2/3, so clamping there joins without a corner.
  const float d = std::clamp(b, -1.0f, 1.0f);
  switch (curve) {
    case 1: return std::tanh(b);
    case 2: return d;
    case 3: return b > 0.0f ? 1.0f - std::exp(-2.0f * b) : std::exp(2.0f * b) - 1.0f;
    default: return d - d * d * d / 3.0f;
  }
}

GraphWaveshaperNode graph_waveshaper_node_new(std::uint8_t curve, double drive_db, double output_gain) {
  GraphWaveshaperNode node;
  node.drive_db = static_cast<float>(drive_db);
  node.output = static_cast<float>(output_gain);
  // The curve is fixed here; graph_waveshaper_set leaves it alone.
  for (auto& ch : node.channels) ch.curve = curve;
  set_channels(node);
  return node;
}

void graph_waveshaper_set(GraphWaveshaperNode& node, double drive_db, double output_gain) {
  const auto drive = static_cast<float>(drive_db);
  const auto output = static_cast<float>(output_gain);
  // Compared after narrowing, so doubles that round to the same floats skip the gain conversion.
  if (drive == node.drive_db && output == node.output) return;
  node.drive_db = drive;
  node.output = output;
  set_channels(node);
}

stereo::StereoFrame graph_waveshaper_process(const GraphWaveshaperNode& node, float left, float right) {
  return {shape(node.channels[0], left), shape(node.channels[1], right)};
}

}  // namespace fx_core::saturation

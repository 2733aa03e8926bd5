/*
 * Feeds a stereo pair, one frame at a time, through two mono engines that share settings but keep
 * separate delay lines. The seven values are kept raw in stored_; settings_from maps them to
 * engine settings, and the engines do the range clamping. set_params lets depth and mix glide,
 * while reset snaps them and silences both lines.
 */
#include "fx-core/modulation/graph_chorus_node.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "base/fatal.hpp"

namespace fx_core::modulation {
namespace {

std::array<float, kGraphChorusParams> first_seven(std::span<const float> values) {
  if (values.size() < kGraphChorusParams) rk::fatal("graph chorus node needs all 7 parameter values");
  std::array<float, kGraphChorusParams> v{};
  std::copy_n(values.begin(), kGraphChorusParams, v.begin());
  return v;
}

}  // namespace

std::uint64_t graph_chorus_history_length(float sample_rate) {
  // At 11025 Hz, 661.5 rounds up to 662, giving 670 samples.
  return static_cast<std::uint64_t>(std::ceil(60.0 * static_cast<double>(sample_rate) / 1000.0)) + 8;
}

ChorusSettings GraphChorusNode::settings_from(const std::array<float, kGraphChorusParams>& v) {
  ChorusSettings s;
  // Voices as a whole number; anything below 1 (or not finite) is
  // sanitised to one voice.
  const float voices = std::isfinite(v[0]) ? std::clamp(std::round(v[0]), 0.0f, 4.0f) : 0.0f;
  // Bounding the float first keeps this cast defined for negative or huge input: 2.6 gives 3, 9
  // gives 4, and -1 gives 0, which the engine raises to 1.
  s.voices = static_cast<std::uint64_t>(voices);
  s.rate_hz = v[1];
  s.depth = v[2];
  s.phase_spread = v[3];
  s.mix = v[4];
  s.base_delay_ms = v[5];
  s.excursion_ms = v[6];
  return s;
}

// Both engines are built from stored_, which works because it is declared before them and so
// initialised first.
GraphChorusNode::GraphChorusNode(std::span<const float> values, float sample_rate)
    : stored_(first_seven(values)),
      left_(sample_rate, graph_chorus_history_length(sample_rate), settings_from(stored_)),
      right_(sample_rate, graph_chorus_history_length(sample_rate), settings_from(stored_)) {}

void GraphChorusNode::set_params(std::span<const float> values) {
  const auto now = first_seven(values);
  // Compared bit for bit, so a NaN parameter does not re-apply every frame.
  bool same = true;
  for (std::size_t i = 0; i < kGraphChorusParams; ++i) {
    same = same && std::bit_cast<std::uint32_t>(now[i]) == std::bit_cast<std::uint32_t>(stored_[i]);
  }
  if (same) return;
  stored_ = now;
  const ChorusSettings s = settings_from(stored_);
  chorus_set_settings(left_, s);
  chorus_set_settings(right_, s);
}

stereo::StereoFrame GraphChorusNode::process(float left, float right) {
  float l[1] = {left}, r[1] = {right};
  chorus_process(left_, l);
  chorus_process(right_, r);
  return {l[0], r[0]};
}

void GraphChorusNode::reset() {
  const ChorusSettings s = settings_from(stored_);
  for (ChorusEngine* e : {&left_, &right_}) {
    chorus_apply_settings_snapped(*e, s);
    chorus_reset(*e);
  }
}

}  // namespace fx_core::modulation

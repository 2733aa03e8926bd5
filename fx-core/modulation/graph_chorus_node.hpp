#pragma once
// The graph's chorus node: two mono chorus engines, one per channel, with
// identical settings taken from the node's seven parameter values in order:
// voices, LFO rate (Hz), depth, voice phase spread, dry/wet, base delay (ms),
// maximum excursion (ms).
//
// Real-time: the engines are sized at construction from the graph's history
// budget; set_params, process and reset never allocate.
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "fx-core/modulation/chorus_engine.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::modulation {

inline constexpr std::size_t kGraphChorusParams = 7;

// Samples of line per engine the graph charges: ceil(60 ms) + 8.
std::uint64_t graph_chorus_history_length(float sample_rate);

class GraphChorusNode {
 public:
  // `values` holds at least the seven parameters (fewer is a programming
  // error and aborts). Depth and mix start on their targets.
  GraphChorusNode(std::span<const float> values, float sample_rate);

  // Applies the values to both engines when any differs from the stored copy.
  void set_params(std::span<const float> values);
  stereo::StereoFrame process(float left, float right);
  // Re-applies the stored settings snapped and clears both engines.
  void reset();

  const ChorusEngine& engine(std::size_t channel) const { return channel == 0 ? left_ : right_; }

 private:
  static ChorusSettings settings_from(const std::array<float, kGraphChorusParams>& v);

  std::array<float, kGraphChorusParams> stored_{};
  ChorusEngine left_;
  ChorusEngine right_;
};

inline void graph_chorus_node_set_params(GraphChorusNode& n, std::span<const float> values) { n.set_params(values); }
inline stereo::StereoFrame graph_chorus_node_process(GraphChorusNode& n, float l, float r) { return n.process(l, r); }

}  // namespace fx_core::modulation

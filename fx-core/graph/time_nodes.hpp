#pragma once
// The graph's echo node (type 4) and plate reverb node (type 5): the rack's
// echo and plate processors driven by the node's parameter values in
// descriptor order, applying a group of settings only when one of its
// values changed.
//
// Built when a graph is built; set_params, process and reset run per frame
// on the audio thread and never allocate.
#include <array>

#include "fx-core/delay/echo.hpp"
#include "fx-core/reverb/plate_reverb.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::graph {

inline constexpr std::size_t kEchoNodeParams = 10;
inline constexpr std::size_t kPlateNodeParams = 9;

// Values: delay ms, feedback, dry/wet, feedback lowpass Hz, delay time
// constant ms, ping pong (>= 0.5 means cross-feed: the graph never
// ping-pongs), L/R offset ms, wet low cut, wet high cut, wet width.
class GraphEchoNode {
 public:
  GraphEchoNode(const delay::EchoLayout& layout, std::span<const double> values);
  void set_params(std::span<const double> values);
  stereo::StereoFrame process(float left, float right);
  // Settings from `values` applied with the smoothers on their targets, then
  // histories cleared.
  void reset(std::span<const double> values);

  const delay::Echo& echo() const { return echo_; }

 private:
  delay::Echo echo_;
  std::array<double, kEchoNodeParams> applied_{};
};

// Values: decay, damping, dry/wet, predelay ms, input diffusion, tank
// diffusion, wet low cut, wet high cut, wet width.
class GraphPlateNode {
 public:
  GraphPlateNode(const reverb::PlateLayout& layout, std::span<const double> values);
  void set_params(std::span<const double> values);
  stereo::StereoFrame process(float left, float right);
  void reset() { plate_.reset(); }

  const reverb::PlateReverb& plate() const { return plate_; }

 private:
  reverb::PlateReverb plate_;
  std::array<double, kPlateNodeParams> applied_{};
};

}  // namespace fx_core::graph

#pragma once
// Latency compensation: nodes that delay their output by a fixed number of
// frames (look-ahead limiting, oversampling) would sum out of time with
// paths that bypass them. The plan gives every input of a node whose inputs
// arrive at different times a delay ring that holds the early ones back,
// and reports the graph's total latency at its output.
//
// Planning runs when a graph is built. `DelayRing::exchange` and `clear`
// run on the audio thread and never allocate.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx-core/graph/document.hpp"
#include "fx-core/graph/validate.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::graph {

// Frames by which a node of this kind delays its output, the same at every
// rate: saturation and harmonic drive 42, limiter 384, expander by its
// look-ahead setting (0, 96, 240, 480; a setting above 3 counts as 3),
// every other kind 0.
std::uint64_t node_latency_frames(const GraphNodeKind& kind);

struct LatencyPlan {
  // Per node (document index): one delay per input connection in order, or
  // empty when the node needs no compensation.
  std::vector<std::vector<std::uint64_t>> input_delays;
  std::uint64_t total_latency = 0;  // arrival time at the output node
};

LatencyPlan plan_latency_compensation(const GraphDocument& document, const ValidatedGraph& graph);

// Delays one input by a fixed number of frames; length 0 has no buffer and
// passes frames straight through.
class DelayRing {
 public:
  explicit DelayRing(std::uint64_t length) : frames_(length) {}

  // Returns the frame written `length` frames ago and stores `in` in its
  // place.
  stereo::StereoFrame exchange(stereo::StereoFrame in) {
    if (frames_.empty()) return in;
    stereo::StereoFrame out = frames_[position_];
    frames_[position_] = in;
    if (++position_ == frames_.size()) position_ = 0;
    return out;
  }
  void clear() {
    for (auto& f : frames_) f = stereo::StereoFrame{};
    position_ = 0;
  }
  bool has_buffer() const { return !frames_.empty(); }
  std::size_t length() const { return frames_.size(); }

 private:
  std::vector<stereo::StereoFrame> frames_;
  std::size_t position_ = 0;
};

}  // namespace fx_core::graph

#pragma once
// Rack module graphs: a graph of one effect node (id 1) fed by the stereo
// input (id 0) with gain 1, whose output is the effect's. A rack module
// hands its control values, in the effect's descriptor order, and only the
// values whose bits changed since the last push become new parameter
// targets; the parameters then glide with their smoothing times.
//
// Built with the module, before audio runs (allocates). Pushing controls,
// processing, reset and readings run on the audio thread and never
// allocate.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fx-core/graph/compile.hpp"
#include "fx-core/graph/runtime.hpp"

namespace fx_core::graph {

inline constexpr NodeId kSingleInputNode = 0;
inline constexpr NodeId kSingleEffectNode = 1;

struct SingleEffectGraph {
  DspGraphRuntime runtime;
  std::span<const GraphParamDescriptor> controls;  // the effect's slice
  std::vector<float> last_pushed;                  // one per control
};

// The graph of one effect of document code `code` at `sample_rate_hz`
// (clamped to 8000..384000, 48000 when not finite). `controls` is the
// effect's descriptor slice. A graph that fails to build is fatal ("valid
// single-effect DSP graph").
SingleEffectGraph single_effect_graph_new(NodeCode code, std::span<const GraphParamDescriptor> controls,
                                          float sample_rate_hz);
inline SingleEffectGraph single_effect_graph_new13(NodeCode code, std::span<const GraphParamDescriptor> controls,
                                                   float sample_rate_hz) {
  return single_effect_graph_new(code, controls.first(13), sample_rate_hz);
}
inline SingleEffectGraph single_effect_graph_new15(NodeCode code, std::span<const GraphParamDescriptor> controls,
                                                   float sample_rate_hz) {
  return single_effect_graph_new(code, controls.first(15), sample_rate_hz);
}
inline SingleEffectGraph single_effect_graph_new16(NodeCode code, std::span<const GraphParamDescriptor> controls,
                                                   float sample_rate_hz) {
  return single_effect_graph_new(code, controls.first(16), sample_rate_hz);
}
inline SingleEffectGraph single_effect_graph_new18(NodeCode code, std::span<const GraphParamDescriptor> controls,
                                                   float sample_rate_hz) {
  return single_effect_graph_new(code, controls.first(18), sample_rate_hz);
}

// The stereo-image graph: one imager node with its exact pass-through on, so
// neutral settings leave frames bit for bit unchanged.
SingleEffectGraph stereo_image_graph_new(float sample_rate_hz);

// Pushes the controls whose bit pattern differs from the last push (0 and
// -0 differ; a NaN with the same bits does not); true when at least one
// got a new target. A pushed value the graph refuses (NaN) is still recorded.
// `values` holds at least as many values as the graph has controls.
bool graph_apply_controls(SingleEffectGraph& graph, std::span<const float> values);
inline bool graph_apply_controls8(SingleEffectGraph& g, const float* first) {
  return graph_apply_controls(g, std::span<const float>(first, 8));
}
inline bool graph_apply_controls13(SingleEffectGraph& g, const float* first) {
  return graph_apply_controls(g, std::span<const float>(first, 13));
}
inline bool graph_apply_controls15(SingleEffectGraph& g, const float* first) {
  return graph_apply_controls(g, std::span<const float>(first, 15));
}
inline bool graph_apply_controls16(SingleEffectGraph& g, const float* first) {
  return graph_apply_controls(g, std::span<const float>(first, 16));
}
inline bool graph_apply_controls18(SingleEffectGraph& g, const float* first) {
  return graph_apply_controls(g, std::span<const float>(first, 18));
}

// Runs a block in place through the graph, with the outputs and the state
// that `graph_process_frame` gives frame by frame. Frames run one at a time
// while a parameter moves; once all are settled, a studio effect takes the
// rest of the block in one call. Graphs of another shape run frame by
// frame. Frames: min(left.size(), right.size()).
void single_effect_process_block(SingleEffectGraph& graph, std::span<float> left, std::span<float> right);

// The same for a mono block: each sample goes in as (x, x) and the left
// output is kept; a studio effect runs its mono entry. The effect node's
// latest output reads (kept, kept).
void single_effect_process_mono(SingleEffectGraph& graph, std::span<float> samples);

// Runs the stereo-image graph's imager node over a block in place: per frame
// one parameter step while the parameters move, then the imager's block,
// without the graph's input sums and clamps. Frames: min(left.size(), right.size()).
void stereo_image_process_block(SingleEffectGraph& graph, std::span<float> left, std::span<float> right);

}  // namespace fx_core::graph

#pragma once
// Graph parameter descriptors: the static table shared by every node kind,
// its slices per document code, and the sample-rate dependent ("physical")
// form of descriptors and values.
//
// The table and the slice lookups are constant data and allocate nothing;
// `clamp_param_value` is safe on the audio thread. The physical functions
// run when a graph is built.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "fx-core/graph/graph_error.hpp"
#include "fx-core/graph/node_kinds.hpp"

namespace fx_core::graph {

// The static description of one node parameter.
struct GraphParamDescriptor {
  std::string_view name;       // label, e.g. "Stereo balance"
  std::string_view unit;       // display unit text, may be empty
  double min = 0.0;            // smallest allowed value
  double max = 0.0;            // largest allowed value
  double default_value = 0.0;  // used when the document gives none
  double smoothing_ms = 0.0;   // one-pole smoothing time; 0 means the value jumps
  ParamId id = 0;
  std::uint8_t stepped = 0;  // 1: integral (switch, choice or count); 0: continuous

  friend constexpr bool operator==(const GraphParamDescriptor&, const GraphParamDescriptor&) = default;
};

inline constexpr std::size_t kGraphParamDescriptorCount = 422;
inline constexpr std::size_t kGraphParamSliceCount = 33;
inline constexpr ParamId kMaxParamIdInUse = 215;

// One contiguous slice of the table: the rows of one document code.
struct GraphParamSlice {
  NodeCode code;
  std::uint16_t first;
  std::uint16_t count;
};

// The whole table: code 1's slice, then codes 3..34 in code order.
std::span<const GraphParamDescriptor, kGraphParamDescriptorCount> graph_param_descriptor_table();

// The two rows of a biquad lowpass or highpass (`BiquadKind` 3 and 4):
// "Frequency" and "Q" of code 3's slice, outside the 422-row table.
std::span<const GraphParamDescriptor, 2> biquad_pass_descriptors();

// The 33 slices in table order.
std::span<const GraphParamSlice, kGraphParamSliceCount> graph_param_slices();

// The table rows of a node kind without copying: code 2 has the first row of
// code 1, code 0 and unknown codes have none, a biquad of `BiquadKind` 3 or 4
// (lowpass, highpass) has "Frequency" and "Q" only. The echo's capacity
// adjustment is not applied here (see `node_param_descriptors`).
std::span<const GraphParamDescriptor> static_param_descriptors(const GraphNodeKind& kind);

// An owned copy of the kind's descriptors; for an echo node "Delay" (id 5)
// gets max = the capacity in ms and default = min(capacity, 350).
std::vector<GraphParamDescriptor> node_param_descriptors(const GraphNodeKind& kind);

// The descriptor with this id in the list, or null.
const GraphParamDescriptor* find_param_descriptor(std::span<const GraphParamDescriptor> descriptors, ParamId id);

// The value of one parameter resolved for a sample rate.
struct PhysicalParam {
  double min = 0.0;  // physical range
  double max = 0.0;
  double requested = 0.0;
  double resolved = 0.0;
  NodeId node = 0;
  ParamId id = 0;
  GraphParamDescriptor descriptor;  // physical descriptor
  float sample_rate = 0.0f;
};

// What the compiler keeps per node parameter for the runtime.
struct ResolvedParam {
  double value = 0.0;
  double smoothing_ms = 0.0;
  GraphParamDescriptor descriptor;  // physical descriptor
};

inline constexpr float kMinGraphSampleRate = 8000.0f;
inline constexpr float kMaxGraphSampleRate = 384000.0f;

// The descriptor at a sample rate: frequency ids (2, 8, 34, 35, 72, 73, 178,
// 213) get max <= 0.45 x rate, the resonance detection limits (166, 167)
// max <= 0.42 x rate, "Delay" (id 5) gets min = one sample in ms; the default
// is clamped into the result. Errors: `InvalidSampleRate` for a rate that is
// not finite or outside 8000..384000 Hz, `Invalid` "invalid physical
// parameter range" when the range is empty or its max not finite.
rk::expected<GraphParamDescriptor, GraphError> physical_descriptor(const GraphParamDescriptor& descriptor,
                                                                   float sample_rate);

// Resolves one value: the errors of `physical_descriptor`, `Invalid`
// "non-finite physical effect parameter" for a value that is not finite;
// otherwise the value clamped into the physical range (rounded half away
// from zero when stepped).
rk::expected<PhysicalParam, GraphError> physical_param(const GraphParamDescriptor& descriptor, NodeId node, ParamId id,
                                                       double value, float sample_rate);

// Nothing for a value that is not finite; otherwise the value clamped into
// [min, max] and, when stepped, rounded to the nearest integer with halves
// away from zero. Real-time safe.
std::optional<double> clamp_param_value(const GraphParamDescriptor& descriptor, double value) noexcept;

}  // namespace fx_core::graph

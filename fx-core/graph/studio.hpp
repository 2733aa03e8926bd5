#pragma once
// The studio effect node (runtime node type 12): one node type that carries
// any of the studio effect kinds. The compiler prepares a `StudioDescriptor`
// for the node's code and sample rate and charges its memory; building the
// graph creates the kind's boxed state; the runtime delivers the node's
// smoothed parameters and processes one stereo frame at a time, or a run
// of frames (stereo or mono) while the parameters stand still.
//
// Preparation, accounting and construction run when a graph is built and may
// allocate. Parameter delivery, processing and reset run on the audio thread
// and never allocate, lock or block.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/graph/descriptors.hpp"
#include "fx-core/graph/graph_error.hpp"
#include "fx-core/graph/node_kinds.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/stereo/stereo_frame.hpp"
#include "fx-core/studio/resonance_suppressor.hpp"

namespace fx_core::graph {

// One smoothed parameter of a node: its smoother and its physical
// descriptor (id, physical range, stepped flag).
struct GraphParamState {
  dynamics::Smoother smoother;
  GraphParamDescriptor descriptor;
};

// One smoothing step of a node parameter; a settled parameter (current on
// its target) costs one comparison. Real-time safe.
inline double graph_param_step(GraphParamState& param) {
  dynamics::Smoother& s = param.smoother;
  if (s.current == s.target) return s.current;
  return dynamics::smoother_step(s);
}

// Advances parameter `index` one smoothing step and returns its new current
// value. Real-time safe.
inline double studio_param_value(std::span<GraphParamState> params, std::size_t index) {
  return graph_param_step(params[index]);
}

// Advances every parameter of `params` one step, in order, writing the new
// current values to `values` (at least params.size() entries). True when
// any current value changed its bits or is NaN: false means stepping is at
// a fixed point and the values equal the previous frame's. Real-time safe.
inline bool graph_params_step(std::span<GraphParamState> params, double* values) {
  bool moved = false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const double before = params[i].smoother.current;
    const double now = graph_param_step(params[i]);
    values[i] = now;
    moved |= (std::bit_cast<std::uint64_t>(now) != std::bit_cast<std::uint64_t>(before)) | std::isnan(now);
  }
  return moved;
}

// The most parameters any node kind has (the pattern delay's 38).
inline constexpr std::size_t kMaxNodeParams = 38;

// The analysis plan of the resonance kind.
using studio::resonance_plan;
using studio::ResonancePlan;

// Result of `prepare_studio_descriptor`. `kind` is `Invalid` when the code
// selects no kind or a layout failed; `error` then says why.
struct StudioDescriptor {
  StudioEffectKind kind = StudioEffectKind::Invalid;
  std::uint8_t mode = 0;  // stereo motion 0/1, expander look-ahead 0..3
  float sample_rate_hz = 48000.0f;
  StorageError error = StorageError::InvalidShape;
  // The kind's history layout (delay-line kinds); empty otherwise.
  std::optional<history::HistoryLayout> history;
  std::optional<ResonancePlan> resonance;

  bool valid() const { return kind != StudioEffectKind::Invalid; }
};

// `code_word`: low byte the document code, high byte the node's flag byte.
StudioDescriptor prepare_studio_descriptor(std::uint16_t code_word, float sample_rate_hz);

// Bytes of the descriptor's prepared storage that count against the graph's
// history budget (0 for kinds without histories).
std::uint64_t studio_history_bytes(const StudioDescriptor& descriptor);

// Memory charged for the node: the state record (one allocation) plus the
// prepared storage, or a fixed total for the kinds that have one.
rk::expected<StorageSize, StorageError> studio_storage_layout(const StudioDescriptor& descriptor);

// The kind-specific state behind the node. Implementations live beside the
// dispatcher; callers only see this interface.
class StudioEffect {
 public:
  virtual ~StudioEffect() = default;
  // The current parameter values, in descriptor order. Derives settings
  // from the values only: handing the values last handed over again, with
  // any frames processed in between, changes nothing (the runtime skips
  // such hand-overs).
  virtual void apply(std::span<const double> values) = 0;
  virtual stereo::StereoFrame process(float left, float right, double tempo_bpm) = 0;
  virtual void reset() = 0;
  // A run of frames in place, with settings that do not change within it:
  // the outputs and the state `process` leaves frame by frame (the default
  // does just that). Frames: min(left.size(), right.size()).
  virtual void process_block(std::span<float> left, std::span<float> right, double tempo_bpm);
  // A run of mono frames in place: each sample x becomes the left output of
  // `process(x, x)`, and the state is the one those calls leave (the
  // default makes them). Kinds override it with a one-channel path.
  virtual void process_mono_block(std::span<float> samples, double tempo_bpm);
};

// Payload of a studio node inside the runtime.
struct StudioNode {
  StudioEffectKind kind = StudioEffectKind::Invalid;
  std::unique_ptr<StudioEffect> state;
};

// Creates the kind's state from the node's build-time values (document
// values else defaults, in descriptor order). A value count that differs
// from the kind's parameter count, an invalid descriptor or a kind that is
// not built are programming errors (the compiler rules them out) and abort.
StudioNode studio_effect_new(const StudioDescriptor& descriptor, std::span<const double> values);

// Advances all of the node's parameters one step, in descriptor order, and
// hands the values to the kind. Real-time safe.
void studio_effect_apply_params(StudioNode& node, std::span<GraphParamState> params);

// Hands current values (descriptor order) to the kind's parameter routine.
// Real-time safe.
inline void studio_effect_deliver(StudioNode& node, std::span<const double> values) { node.state->apply(values); }

inline stereo::StereoFrame studio_effect_process(StudioNode& node, float left, float right, double tempo_bpm) {
  return node.state->process(left, right, tempo_bpm);
}

inline void studio_effect_reset(StudioNode& node) { node.state->reset(); }

// The note divisions of the beat-synced kinds.
struct TimingDivision {
  std::string_view name;
  double beats;
};
inline constexpr std::array<TimingDivision, 8> timing_divisions = {{
    {"Free time", 0.0},
    {"1/4", 1.0},
    {"1/8D", 0.75},
    {"1/4T", 2.0 / 3.0},
    {"1/8", 0.5},
    {"1/16D", 0.375},
    {"1/8T", 1.0 / 3.0},
    {"1/16", 0.25},
}};

// The beats of a division row given as a float (saturating; rows past the
// table take the last row).
double timing_division_beats(double row);

// Readings of the kinds that have them; nothing when the node is of another
// kind.
std::optional<std::array<float, 2>> studio_envelope_filter_readings(const StudioNode& node);
std::optional<std::array<float, 2>> studio_octave_readings(const StudioNode& node);
// The expander's effective attenuation of each channel in dB: the linked
// gain computer's K blended with the channel's own by the stereo link.
std::optional<std::array<double, 2>> studio_expander_readings(const StudioNode& node);
// The two channels' dynamic gains, the "Dynamic range" setting in dB and the
// current listen amount.
struct DynamicEqReadings {
  float gain_left_db;
  float gain_right_db;
  double range_db;
  double listen;
};
std::optional<DynamicEqReadings> studio_dynamic_eq_readings(const StudioNode& node);

}  // namespace fx_core::graph

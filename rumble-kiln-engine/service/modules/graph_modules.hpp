#pragma once
// Module adapters of the six kinds that run a single-effect rack graph:
// envelope, dynamic-eq, expander, octave, acoustic-room and stereo-image.
// The envelope and octave modules also carry a compact Classic engine of
// their own and cross-fade between it and the graph (the Studio engine).
//
// Real-time: graphs, the Classic states and the pitch shifter are built at
// construction; apply_params, the process calls, the readings and reset
// never allocate. Only the thread that runs the chain touches an adapter.
#include <cstddef>
#include <memory>
#include <span>
#include <utility>

#include "fx-core/graph/single.hpp"
#include "fx-core/pitch/pitch_shifter.hpp"
#include "fx-core/stereo/stereo_frame.hpp"
#include "rumble-kiln-engine/service/modules/control_reading.hpp"
#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::modules {

// The family builder: the adapter for the graph-backed kinds whose effect
// this build carries, null otherwise.
std::unique_ptr<RackModule> build_graph_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz);

// Attenuation in dB (positive) of the expander's static curve at an input
// level, with the opening threshold first and the closing one (threshold
// minus hysteresis) second. `values` are the expander's control values.
std::pair<float, float> expander_curve_point(ModuleValues values, double input_db);

// A module whose audio runs block by block through its graph (with the
// results of running it frame by frame): mono samples go in as (x, x) and
// the left output is kept, through the effect's mono entry.
class GraphLoopModule : public RackModule {
 public:
  GraphLoopModule(ChannelKind kind, fx_core::graph::SingleEffectGraph graph) : kind_(kind), graph_(std::move(graph)) {}
  ChannelKind channel_kind() const override { return kind_; }
  void process_mono(std::span<float> samples) override;
  void process_stereo(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const fx_core::graph::SingleEffectGraph& graph() const { return graph_; }

 protected:
  ChannelKind kind_;
  fx_core::graph::SingleEffectGraph graph_;
};

class DynamicEqModule final : public GraphLoopModule {
 public:
  explicit DynamicEqModule(float sample_rate_hz);
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  float meter() const override;
};

class ExpanderModule final : public GraphLoopModule {
 public:
  explicit ExpanderModule(float sample_rate_hz);
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  float meter() const override;
};

class AcousticRoomModule final : public GraphLoopModule {
 public:
  explicit AcousticRoomModule(float sample_rate_hz);
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
};

// Runs its graph a block at a time; mono calls leave the samples alone.
class StereoImageModule final : public GraphLoopModule {
 public:
  explicit StereoImageModule(float sample_rate_hz);
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_stereo(std::span<float> left, std::span<float> right) override;
};

// The Classic/Studio cross-fade position of the two dual-engine modules.
struct EnginePosition {
  float position = 0.0f;  // 0 Classic .. 1 Studio
  float step = 0.0f;      // per sample
  bool studio = false;    // the chosen engine

  // One step towards the chosen engine, clamped to 0..1.
  float advance() {
    position = studio ? std::min(1.0f, position + step) : std::max(0.0f, position - step);
    return position;
  }
  void settle() { position = studio ? 1.0f : 0.0f; }
  // Fully on Studio and staying there: every step leaves the position at 1,
  // so a block can run through the graph alone.
  bool at_studio() const { return studio && position == 1.0f; }
};

class EnvelopeModule final : public RackModule {
 public:
  explicit EnvelopeModule(float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kEither; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_mono(std::span<float> samples) override;
  void process_stereo(std::span<float> left, std::span<float> right) override;
  ModuleReading telemetry_b() const override;
  void reset() override;

  const EnginePosition& engine() const { return engine_; }

 private:
  struct Classic {
    float detector_gain = 8.0f;
    float resonance = 0.62f;
    float range_hz = 1450.0f;
    float decay_coefficient = 0.0f;
    float attack_coefficient = 0.0f;
    float mix = 0.78f;
    float envelope = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    bool sweep_down = false;
  };
  // Constants of one block of the Classic filter.
  struct ClassicBlock {
    float k;
    float drive;
    float base;
  };
  ClassicBlock classic_block() const;
  float classic_sample(const ClassicBlock& b, float x);
  void clear_classic();
  fx_core::stereo::StereoFrame frame(const ClassicBlock& b, float left, float right, bool mono);

  float rate_;
  fx_core::graph::SingleEffectGraph graph_;
  ControlSlots slots_;
  Classic classic_;
  EnginePosition engine_;
  bool has_run_ = false;
};

class OctaveModule final : public RackModule {
 public:
  explicit OctaveModule(float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kEither; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_mono(std::span<float> samples) override;
  void process_stereo(std::span<float> left, std::span<float> right) override;
  ModuleReading telemetry_a() const override;
  void reset() override;

  const EnginePosition& engine() const { return engine_; }
  float shift_semitones() const { return shift_; }

 private:
  fx_core::stereo::StereoFrame frame(float left, float right, bool mono);

  fx_core::pitch::PitchShifter shifter_;
  fx_core::graph::SingleEffectGraph graph_;
  ControlSlots slots_;
  float mix_ = 0.0f;
  float shift_ = -12.0f;
  EnginePosition engine_;
};

}  // namespace engine::service::modules

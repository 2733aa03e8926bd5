#pragma once
// The module adapters that shape level and tone by dynamics or drive: gate
// (Mono, InputGate), comp (Either, StudioCompressor with blend and makeup
// in the adapter), drive (Mono, DriveEngine at 4x with a dry path delayed
// by the engine's 42 samples for the blend) and limiter (Stereo, the stereo
// bus's peak guard and an output level).
//
// Construction allocates (the drive's scratch, dry ring and oversampler
// scratch, pre-rolled once); apply_params, the process calls, meter and
// reset never allocate, for blocks up to the maximum block.
#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "fx-core/drive/drive_engine.hpp"
#include "fx-core/dynamics/compressor.hpp"
#include "fx-core/dynamics/stereo_bus.hpp"
#include "fx-core/gate/input_gate.hpp"
#include "rumble-kiln-engine/service/modules/control_reading.hpp"
#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::modules {

// The family builder: the adapter for gate, comp, drive and limiter, null
// otherwise.
std::unique_ptr<RackModule> build_dynamics_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz);

class GateModule final : public RackModule {
 public:
  explicit GateModule(float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kMono; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  bool apply_can_wait(ModuleValues values, const ModuleDescriptor& descriptor) const override;
  void process_mono(std::span<float> samples) override;
  void reset() override;

  const fx_core::gate::InputGate& gate() const { return gate_; }

 private:
  fx_core::gate::InputGate gate_;
  ControlSlots slots_;
};

class CompModule final : public RackModule {
 public:
  explicit CompModule(float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kEither; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_mono(std::span<float> samples) override;
  void process_stereo(std::span<float> left, std::span<float> right) override;
  float meter() const override;
  void reset() override;

  const fx_core::dynamics::StudioCompressor& compressor() const { return compressor_; }
  float blend() const { return blend_; }
  float makeup_gain() const { return makeup_gain_; }

 private:
  fx_core::dynamics::StudioCompressor compressor_;
  ControlSlots slots_;
  float blend_ = 1.0f;
  float makeup_gain_ = 1.0f;
  float makeup_db_ = std::numeric_limits<float>::quiet_NaN();  // as makeup_gain_ was made; NaN until then
};

class DriveModule final : public RackModule {
 public:
  static constexpr auto kOversampling = fx_core::drive::OversamplingFactor::kFour;

  DriveModule(std::size_t max_block, float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kMono; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  bool apply_can_wait(ModuleValues values, const ModuleDescriptor& descriptor) const override;
  void process_mono(std::span<float> samples) override;
  std::size_t latency() const override { return latency_; }
  void reset() override;

  const fx_core::drive::DriveEngine& engine() const { return engine_; }
  float blend() const { return blend_; }

 private:
  fx_core::drive::DriveEngine engine_;
  std::vector<float> scratch_;  // the delayed dry signal of one chunk
  std::vector<float> dry_;      // latency + 1 samples
  std::size_t dry_index_ = 0;
  std::size_t latency_;
  float blend_ = 1.0f;
  fx_core::drive::DriveSettings requested_;  // as last built from the controls
  ControlSlots slots_;
};

class LimiterModule final : public RackModule {
 public:
  explicit LimiterModule(float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kStereo; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  bool apply_can_wait(ModuleValues values, const ModuleDescriptor& descriptor) const override;
  void process_stereo(std::span<float> left, std::span<float> right) override;
  float meter() const override;
  void reset() override;

  const fx_core::dynamics::StereoBus& bus() const { return bus_; }
  float output_level() const { return output_level_; }

 private:
  fx_core::dynamics::StereoBus bus_;
  ControlSlots slots_;
  float output_level_ = 1.0f;
  float ceiling_ = 0.95f;
  float release_ms_ = 60.0f;
  // The dB values output_level_ and ceiling_ were made from; NaN until then.
  float level_db_ = std::numeric_limits<float>::quiet_NaN();
  float threshold_db_ = std::numeric_limits<float>::quiet_NaN();
};

}  // namespace engine::service::modules

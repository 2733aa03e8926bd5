#pragma once
// Module adapters of the chorus, delay and reverb: the three Stereo kinds
// that work on time and stereo space without a rack graph.
//
// Real-time: every processor, history and scratch block is sized at
// construction; apply_params, the process calls and reset never allocate.
// Only the thread that runs the chain touches an adapter.
#include <cstddef>
#include <memory>
#include <vector>

#include "fx-core/delay/echo.hpp"
#include "fx-core/modulation/chorus_engine.hpp"
#include "fx-core/modulation/chorus_stage.hpp"
#include "fx-core/reverb/plate_reverb.hpp"
#include "rumble-kiln-engine/service/modules/control_reading.hpp"
#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::modules {

// Classic mono chorus and the Studio stereo chorus stage, cross-faded by the
// stage mix (the engine position).
class ChorusModule final : public RackModule {
 public:
  ChorusModule(std::size_t max_block, float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kStereo; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_stereo(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const fx_core::modulation::ChorusEngine& classic() const { return classic_; }
  const fx_core::modulation::ChorusStage& stage() const { return stage_; }

 private:
  fx_core::modulation::ChorusEngine classic_;
  fx_core::modulation::ChorusStage stage_;
  std::vector<float> mono_;  // scratch for the mono mix, max_block frames
  ControlSlots slots_;
};

// The stereo echo with a 1400 ms capacity.
class DelayModule final : public RackModule {
 public:
  explicit DelayModule(float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kStereo; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_stereo(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const fx_core::delay::Echo& echo() const { return echo_; }
  const fx_core::delay::EchoSettings& applied() const { return applied_; }
  bool ping_pong() const { return ping_pong_; }

 private:
  fx_core::delay::Echo echo_;
  fx_core::delay::EchoSettings applied_;
  ControlSlots slots_;
  bool ping_pong_ = false;
  float offset_ms_ = 0.0f;
  float wet_[3] = {-1.0f, -1.0f, -1.0f};  // low cut, high cut, width last applied (none yet)
};

// The plate reverb with its controls applied directly.
class ReverbModule final : public RackModule {
 public:
  explicit ReverbModule(float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kStereo; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_stereo(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const fx_core::reverb::PlateReverb& plate() const { return plate_; }

 private:
  fx_core::reverb::PlateReverb plate_;
  ControlSlots slots_;
  float damping_ = -1.0f;  // last applied (none yet)
  float diffusion_[2] = {-1.0f, -1.0f};
  float wet_[3] = {-1.0f, -1.0f, -1.0f};
};

// The family builder: the adapter for chorus, delay and reverb, null for
// every other kind.
std::unique_ptr<RackModule> build_time_space_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz);

}  // namespace engine::service::modules

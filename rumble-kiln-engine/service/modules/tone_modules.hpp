#pragma once
// The tone-colouring module adapters: eq (four bands and a high-pass),
// preamp (split-band saturation into a tone stack) and cab (cabinet
// responses by zero-latency convolution, with an equal-power fade between
// voicings). All three are Mono. Construction allocates (the cab renders
// its five responses there); apply_params, process_mono and reset are
// real-time safe.
#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "fx-core/cabinet/cabinet_ir.hpp"
#include "fx-core/cabinet/section.hpp"
#include "fx-core/convolver/engine.hpp"
#include "rumble-kiln-engine/service/modules/control_reading.hpp"
#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::modules {

using fx_core::cabinet::BiquadSectionF32;

// The family builder: the adapter for eq, preamp and cab, null otherwise.
std::unique_ptr<RackModule> build_tone_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz);

class EqModule final : public RackModule {
 public:
  explicit EqModule(float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kMono; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_mono(std::span<float> samples) override;
  void reset() override;

  // Low shelf, low-mid peak, high-mid peak, high shelf, high-pass.
  const std::array<BiquadSectionF32, 5>& sections() const { return sections_; }

 private:
  double sample_rate_hz_;
  // The four bands' frequencies and Qs are fixed: only their gains move.
  std::array<fft_core::design::PreparedBand, 4> bands_;
  std::array<BiquadSectionF32, 5> sections_{};
  ControlSlots slots_;
  // The values the bands were designed from (low, low_mid, high_mid, high,
  // hpf); NaN until designed.
  std::array<float, 5> designed_;
};

class PreampModule final : public RackModule {
 public:
  explicit PreampModule(float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kMono; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_mono(std::span<float> samples) override;
  void reset() override;

  // Bass shelf, mid peak, treble shelf.
  const std::array<BiquadSectionF32, 3>& sections() const { return sections_; }

 private:
  double sample_rate_hz_;
  float input_gain_ = 1.0f;
  float grit_ = 0.22f;
  float output_level_ = 1.0f;
  int voicing_ = 1;
  int designed_voicing_ = 1;
  float split_coefficient_;
  ControlSlots slots_;
  // The dB values input_gain_ and output_level_ were made from; NaN until then.
  float input_gain_db_ = std::numeric_limits<float>::quiet_NaN();
  float output_level_db_ = std::numeric_limits<float>::quiet_NaN();
  float split_low_ = 0.0f;
  // Bass and treble at their fixed frequencies, and the mid of each voicing.
  fft_core::design::PreparedBand bass_band_;
  fft_core::design::PreparedBand treble_band_;
  std::array<fft_core::design::PreparedBand, 4> mid_bands_;
  std::array<BiquadSectionF32, 3> sections_{};
  std::array<float, 3> designed_;  // bass, mid, treble; NaN until designed
};

class CabModule final : public RackModule {
 public:
  static constexpr std::size_t kFadeSamples = 256;

  CabModule(std::size_t max_block, float sample_rate_hz);
  ChannelKind channel_kind() const override { return ChannelKind::kMono; }
  void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) override;
  void process_mono(std::span<float> samples) override;
  void reset() override;

  // The responses the convolvers were built from, by voicing.
  const std::vector<float>& response(fx_core::cabinet::CabinetVoicing voicing) const {
    return responses_[static_cast<std::size_t>(voicing)];
  }
  float level_coefficient() const { return level_coefficient_; }

 private:
  void process_block(std::span<float> samples);

  static constexpr std::size_t kVoicings = fx_core::cabinet::kCabinetVoicingCount;
  std::array<std::vector<float>, kVoicings> responses_;
  std::array<fx_core::convolver::PartitionedConvolver, kVoicings> convolvers_;
  std::size_t selected_ = 0;
  std::size_t previous_ = 0;
  bool fading_ = false;
  std::size_t fade_left_ = 0;
  std::vector<float> scratch_;
  std::size_t max_block_;
  ControlSlots slots_;
  float level_ = 0.85f;
  float level_target_ = 0.85f;
  float level_coefficient_;
  // sin and cos of (j / 256) * pi / 2 for j = 0..256.
  std::array<float, kFadeSamples + 1> fade_in_{};
  std::array<float, kFadeSamples + 1> fade_out_{};
};

}  // namespace engine::service::modules

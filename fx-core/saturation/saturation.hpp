#pragma once
// The 4x-oversampled stereo saturation (studio effect kind 9): a bias-able
// soft clipper between drive and output gain with drive compensation,
// one-pole wet low and high cuts, and a dry/wet mix whose dry path is
// delayed by the oversampler's 42 samples so that the mix stays aligned.
//
// Real time: built once (allocates there); apply_params, process and reset
// never allocate. Audio thread of the owning graph only.
#include <array>
#include <cstddef>
#include <span>

#include "fx-core/saturation/oversampler.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::saturation {

// Values in descriptor order: drive dB, bias, curve, wet low cut Hz, wet high
// cut Hz, drive compensation, output gain dB, dry/wet.
inline constexpr std::size_t kSaturationParamCount = 8;
using SaturationValues = std::span<const double, kSaturationParamCount>;

// The shaping curve blended by `amount` (0 smooth sigmoid, 1 cubic clip
// flattening at +-2/3).
float saturation_curve(float u, float amount);

class SaturationEffect {
 public:
  static constexpr std::size_t kDryDelay = 42;

  SaturationEffect(float sample_rate_hz, SaturationValues values);

  // Re-derives only what the changed values affect.
  void apply_params(SaturationValues values);
  stereo::StereoFrame process(float left, float right);
  // Clears both channels' oversampler histories, dry rings and cut states.
  void reset();

  float drive_gain() const { return drive_gain_; }
  float output_gain() const { return output_gain_; }
  float bias_offset() const { return bias_offset_; }
  float low_cut_coefficient() const { return low_cut_coefficient_; }
  float low_cut_state(std::size_t channel) const { return channels_[channel].low_cut; }

 private:
  struct Channel {
    Oversampler oversampler{OversamplingFactor::kFour};
    std::array<float, kDryDelay> dry{};
    float low_cut = 0.0f;
    float high_cut = 0.0f;
  };

  float process_channel(Channel& ch, float x);

  std::array<Channel, 2> channels_;
  std::size_t dry_position_ = 0;
  std::array<double, kSaturationParamCount> applied_;
  float sample_rate_hz_;
  float drive_gain_ = 1.0f;
  float output_gain_ = 1.0f;
  float bias_offset_ = 0.0f;
  float bias_ = 0.0f;
  float curve_ = 0.0f;
  float mix_ = 1.0f;
  float low_cut_coefficient_ = 0.0f;
  float high_cut_coefficient_ = 1.0f;
};

}  // namespace fx_core::saturation

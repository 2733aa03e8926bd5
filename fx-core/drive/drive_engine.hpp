#pragma once
// The drive module's mono processor: a smoothed input drive, a waveshaper
// chosen by a mode byte running inside the oversampler, a DC blocker, a
// tilting high-shelf tone control and a smoothed output level.
//
// Modes: 1 anti-aliased tanh (integral form), 2 asymmetric polynomial with
// memory, 3 tanh into a voicing peak into tanh, 5 asymmetric exponential.
// Any other mode byte passes the oversampled signal unshaped.
//
// Real time: construction allocates (the oversampler's block scratch is
// reserved for `reserve_block` samples); set_params, process and reset
// never allocate as long as blocks stay within the reserve. One owner, the
// audio thread.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "fx-core/cabinet/section.hpp"
#include "fx-core/saturation/oversampler.hpp"

namespace fx_core::drive {

using saturation::OversamplingFactor;

// Each field that is not finite takes its default, then it is clamped.
struct DriveSettings {
  float drive_db = 12.0f;        // -24 .. 60
  float bias = 0.0f;             // -0.5 .. 0.5, modes 1, 2, 5
  float tone = 0.5f;             // 0 darkest, 0.5 flat, 1 brightest
  float tone_hz = 2400.0f;       // 200 .. 0.45 x rate
  float tone_range_db = 12.0f;   // 0 .. 24: shelf gain at tone 0 or 1
  float level = 1.0f;            // 0 .. 4, linear
  float voicing_gain_db = 0.0f;  // -24 .. 12, mode 3
  float voicing_hz = 750.0f;     // 100 .. min(0.45 x rate x multiplier, 8000), mode 3
  std::uint8_t mode = 1;
  std::uint8_t oversampling = 2;  // OversamplingFactor, 0 .. 2
  friend bool operator==(const DriveSettings&, const DriveSettings&) = default;
};

class DriveEngine {
 public:
  // A one-pole smoother in f32 {current, target, coefficient}.
  struct Ramp {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;
  };

  // The engine's smoothers start at their targets.
  DriveEngine(const DriveSettings& settings, float sample_rate_hz, std::size_t reserve_block = 0);

  // Sanitises `settings` in place and applies it.
  void set_params(DriveSettings& settings);
  void process(std::span<float> samples);
  // Clears every history and snaps the smoothers to their targets.
  void reset();

  // Frames of delay for an oversampling factor: 0, 31 or 42.
  static std::size_t latency(OversamplingFactor factor) { return saturation::oversampling_latency(factor); }

  const DriveSettings& settings() const { return settings_; }
  float sample_rate_hz() const { return sample_rate_hz_; }
  const saturation::Oversampler& oversampler() const { return oversampler_; }
  const Ramp& drive_ramp() const { return drive_; }
  const Ramp& level_ramp() const { return level_; }
  const Ramp& tone_ramp() const { return tone_; }
  const fft_core::design::BiquadCoefficientsF32& shelf() const { return shelf_.coefficients; }
  const fft_core::design::BiquadCoefficientsF32& voicing() const { return voicing_.coefficients; }
  // Curve memory: mode 1's previous biased input and mode 2's previous output.
  float previous_input() const { return prev_u_; }
  float previous_output() const { return prev_g_; }

 private:
  void shape(std::span<float> x);
  void design_shelf();
  void clear_curve_states(float bias);

  saturation::Oversampler oversampler_;
  float sample_rate_hz_;
  DriveSettings settings_;
  // Curve states and constants.
  float prev_u_ = 0.0f;
  double prev_integral_ = 0.0;  // the tanh integral at prev_u_
  float prev_g_ = 0.0f;
  float tanh_bias_ = 0.0f;
  float exp_bias_ = 0.0f;
  float constants_bias_ =
      std::numeric_limits<float>::quiet_NaN();  // the bias tanh_bias_ and exp_bias_ are of; NaN until made
  cabinet::BiquadSectionF32 voicing_;
  // What voicing_ was designed from; NaN until designed.
  float voicing_hz_ = std::numeric_limits<float>::quiet_NaN();
  float voicing_gain_db_ = std::numeric_limits<float>::quiet_NaN();
  double voicing_rate_ = 0.0;
  // DC blocker.
  float dc_coefficient_;
  float dc_x_ = 0.0f;
  float dc_y_ = 0.0f;
  // Tone shelf, redesigned when the tone or the corner moved.
  cabinet::BiquadSectionF32 shelf_;
  float shelf_gain_db_;  // NaN until designed
  float shelf_hz_ = 0.0f;
  Ramp drive_;
  Ramp level_;
  Ramp tone_;
};

}  // namespace fx_core::drive

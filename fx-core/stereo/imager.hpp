#pragma once
// Mid/side stereo imager: stereo width, bass mono (a 12 or 24 dB per octave
// high-pass on the side signal), mid trim, a high shelf on the side signal,
// an image monitor (stereo, mid only, side only) and an output trim.
//
// The imager is built once for a sample rate (construction allocates
// nothing either); `stereo_imager_set_params` and
// `stereo_imager_process_frame` run per frame on the audio thread and never
// allocate, lock or block. `stereo_image_response_db` is a pure function for
// the user interface thread.
#include <cstdint>
#include <span>

#include "fft-core/design/state_variable_filter.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::stereo {

inline constexpr std::size_t kImagerParamCount = 8;

// Sanitised imager controls (see `imager_settings_from_values`).
struct ImagerSettings {
  double monitor_m0 = 1.0;           // weight of the side in the left/right split
  double monitor_m1 = 0.0;           // weight of the side in the common signal
  double width = 1.0;                // 0..2
  double bass_mono_cutoff_hz = 0.0;  // 0 = off, else 0.25..600
  double slope = 0.0;                // 0: 12 dB/oct, 1: 24 dB/oct
  double mid_trim_db = 0.0;
  double shelf_freq_hz = 3500.0;
  double shelf_gain_db = 0.0;
  double output_trim_db = 0.0;

  friend bool operator==(const ImagerSettings&, const ImagerSettings&) = default;
};

// A linear ramp over a fixed number of steps.
struct LinearRamp {
  double current = 0.0;
  double target = 0.0;
  std::uint32_t remaining = 0;
};

struct StereoImager {
  ImagerSettings settings;
  // Side high-pass: A (12 dB/oct), B then C (24 dB/oct).
  fft_core::design::StateVariableFilter hp_a;
  fft_core::design::StateVariableFilter hp_b;
  fft_core::design::StateVariableFilter hp_c;
  fft_core::design::StateVariableFilter shelf;
  double shelf_factor = 1.0;  // A; the shelf's high-frequency gain is A^2
  LinearRamp bass_mono;       // 0 or 1
  LinearRamp slope;           // 0 or 1
  LinearRamp monitor_m0;      // the monitor pair steps together
  LinearRamp monitor_m1;
  double mid_gain = 1.0;
  double output_gain = 1.0;
  float sample_rate_hz = 48000.0f;
  std::uint32_t ramp_length = 384;  // samples, 8 ms
  float width_factor = 1.0f;
  // When set, neutral settings pass the input bit for bit (the stereo-image
  // rack module sets it; general graph nodes do not).
  bool exact_bypass = false;
};

// Values beyond the span are absent; non-finite values count as absent.
// The rate only limits the shelf frequency (to 0.45 x rate).
ImagerSettings imager_settings_from_values(std::span<const double> values, float sample_rate_hz);

// A settled imager for the values (in parameter order: width, bass mono
// cutoff Hz, slope, mid trim dB, shelf frequency Hz, shelf gain dB, image
// monitor, output trim dB). The rate is clamped to 8000..384000 Hz, 48000
// when not finite.
StereoImager stereo_imager_new(std::span<const double> values, float sample_rate_hz, bool exact_bypass = false);

// Takes the current values; only changed fields are derived again, and the
// discrete controls (bass mono on/off, slope, monitor) start 8 ms ramps.
void stereo_imager_set_params(StereoImager& imager, std::span<const double> values);

// One frame. Non-finite input samples count as 0; outputs are clamped to
// the f32 range.
StereoFrame stereo_imager_process_frame(StereoImager& imager, float left, float right);

// Frames in place, as `stereo_imager_process_frame` frame by frame. Frames:
// min(left.size(), right.size()).
void stereo_imager_process_block(StereoImager& imager, std::span<float> left, std::span<float> right);

// Clears the filter states (the ramps keep their position).
void stereo_imager_clear(StereoImager& imager);

// Level in dB (at least -120) of the side channel at `freq_hz` for the given
// bass mono slope (0 or 1) and cutoff and side shelf, at the sample rate.
double stereo_image_response_db(int slope, float sample_rate_hz, double bass_mono_cutoff_hz, double shelf_freq_hz,
                                double shelf_gain_db, double freq_hz);

}  // namespace fx_core::stereo

#pragma once
// Dynamic EQ: one bell band whose gain is a static gain plus a dynamic part
// that follows the level inside the band (compressor-style threshold,
// ratio, knee, attack and release). A negative dynamic range cuts the band
// as it gets louder, a positive one boosts it.
//
// Built once for a sample rate; apply, process (frames or runs of frames,
// stereo or mono) and reset run on the audio thread and never allocate,
// lock or block.
// `dynamic_eq_curve_points` is a pure function for the user interface
// thread.
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "fft-core/design/state_variable_filter.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::envelope {

// Parameter positions, in the order of the graph descriptor table.
enum DynamicEqParam : std::size_t {
  kDeqFrequencyHz = 0,
  kDeqQ = 1,
  kDeqStaticGainDb = 2,
  kDeqDynamicRangeDb = 3,
  kDeqThresholdDbfs = 4,
  kDeqRatio = 5,
  kDeqKneeDb = 6,
  kDeqAttackMs = 7,
  kDeqReleaseMs = 8,
  kDeqPeakRmsBlend = 9,
  kDeqRmsTimeMs = 10,
  kDeqStereoLink = 11,
  kDeqListen = 12,
  kDynamicEqParamCount = 13,
};

struct DynamicEqChannel {
  fft_core::design::StateVariableFilter detector;  // band-pass at the band
  fft_core::design::StateVariableFilter bell;
  double mean_square = 0.0;
  float gain_db = 0.0f;       // dynamic gain state g, >= 0 (the module's meter)
  double bell_gain_db = 0.0;  // bell design cache
  double bell_mix = 0.0;      // A^2 - 1 of that design
  bool bell_designed = false;
  double last_gain_db = 0.0;  // the bell gain asked for by the previous frame
  friend bool operator==(const DynamicEqChannel&, const DynamicEqChannel&) = default;
};

// The bell is redesigned when its gain has moved by at least this much, and
// whenever the gain has settled on a value other than the designed one.
inline constexpr double kDeqBellStepDb = 0.01;

struct DynamicEq {
  std::array<DynamicEqChannel, 2> channels{};
  std::array<double, kDynamicEqParamCount> params{};  // NaN until applied
  float sample_rate_hz = 48000.0f;
  double rms_coef = 1.0;
  float attack_coef = 1.0f;
  float release_coef = 1.0f;
  float ratio_factor = 0.0f;  // 1 - 1/ratio
  // Detector levels below this sit under the knee's lower corner (with a
  // margin far wider than the logarithm's rounding): no dynamic gain, and
  // no logarithm to take. 0 until applied.
  double quiet_level = 0.0;
  double quiet_mean_square = 0.0;  // its square, for the mean square
  float threshold_f32 = 0.0f;      // the threshold, for the single-precision logarithm
  // While true the right channel's state is the left one's and only the
  // left channel is stored and run (a mono signal, or a stereo one whose two
  // sides have been the same since the states last matched).
  bool mirrored = true;
};

// The defaults of the graph descriptor table, in parameter order.
std::array<double, kDynamicEqParamCount> dynamic_eq_defaults();

// `values` holds at least 13 entries in parameter order (fewer is a
// programming error). The rate is clamped to 8000..384000 Hz (48000 when
// not finite).
DynamicEq dynamic_eq_new(std::span<const double> values, float sample_rate_hz);

// Derives the coefficients of the values that changed.
void dynamic_eq_apply_params(DynamicEq& eq, std::span<const double> values);

stereo::StereoFrame dynamic_eq_process(DynamicEq& eq, float left, float right);

// One mono frame: the left output of `dynamic_eq_process(eq, input, input)`,
// running one channel while the two channels' states are the same.
float dynamic_eq_process_mono(DynamicEq& eq, float input);

// Runs of frames in place, as the frame calls above would leave them.
// Stereo frames: min(left.size(), right.size()).
void dynamic_eq_process_mono_block(DynamicEq& eq, std::span<float> samples);
void dynamic_eq_process_block(DynamicEq& eq, std::span<float> left, std::span<float> right);

// The dynamic gain state g of a channel (0 left, 1 right), the module's
// meter reading.
float dynamic_eq_gain_db(const DynamicEq& eq, std::size_t channel);

// Clears the detector and bell states, the mean squares and the gains.
void dynamic_eq_reset(DynamicEq& eq);

// Dynamic gain in dB before the range cap, for a detector level over the
// threshold by `over_db`, with ratio factor q and knee K dB.
inline double dynamic_eq_knee_gain_db(double over_db, double ratio_factor, double knee_db) {
  if (knee_db == 0.0 || std::fabs(over_db) >= knee_db / 2.0) return over_db > 0.0 ? ratio_factor * over_db : 0.0;
  const double t = over_db + knee_db / 2.0;
  return ratio_factor * t * t / (2.0 * knee_db);
}

struct DynamicEqBand {
  float frequency_hz;
  float q;
  float static_gain_db;
  float dynamic_range_db;
};

struct DynamicEqCurvePoint {
  float static_db;  // the band at its static gain
  float full_db;    // the band at static gain plus the full dynamic range
};

DynamicEqCurvePoint dynamic_eq_curve_points(const DynamicEqBand& band, float sample_rate_hz, double freq_hz);

}  // namespace fx_core::envelope

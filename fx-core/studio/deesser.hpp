#pragma once
// De-esser (studio kind 4): a band-pass detector at the sibilance frequency
// feeds an RMS level per channel into a compressor gain computer; the
// reduction, bounded by a floor, is applied to the whole signal, to the
// sibilance band only or to a blend of both.
//
// Built once for a sample rate; apply, process and reset run per frame on
// the audio thread and never allocate, lock or block.
#include <array>
#include <cstddef>
#include <span>

#include "fft-core/design/state_variable_filter.hpp"
#include "fx-core/dynamics/compressor.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// Parameter positions, in the order of the graph descriptor table.
enum DeesserParam : std::size_t {
  kDeessFrequencyHz = 0,
  kDeessQ = 1,
  kDeessThresholdDbfs = 2,
  kDeessRatio = 3,
  kDeessMaxReductionDb = 4,
  kDeessAttackMs = 5,
  kDeessReleaseMs = 6,
  kDeessKneeDb = 7,
  kDeessRmsTimeMs = 8,
  kDeessStereoLink = 9,
  kDeessSplitBlend = 10,
  kDeessDryWet = 11,
  kDeessListen = 12,
  kDeesserParamCount = 13,
};

struct Deesser {
  std::array<fft_core::design::StateVariableFilter, 2> detector{};
  std::array<dynamics::CompressorChannel, 2> channel{};
  std::array<float, 2> mean_square{};
  std::array<double, kDeesserParamCount> params{};  // NaN until applied
  float sample_rate_hz = 48000.0f;
  float rms_coef = 1.0f;
  float floor = 1.0f;  // 10^(-maximum reduction / 20)
};

std::array<double, kDeesserParamCount> deesser_defaults();

// `values` holds at least 13 entries in parameter order (fewer is a
// programming error). The rate is clamped to 8000..384000 Hz (48000 when not
// finite).
Deesser deesser_new(std::span<const double> values, float sample_rate_hz);
void deesser_apply_params(Deesser& d, std::span<const double> values);
stereo::StereoFrame deesser_process(Deesser& d, float left, float right);
// Clears detector filters, mean squares and channel gains; parameters stay.
void deesser_reset(Deesser& d);

}  // namespace fx_core::studio

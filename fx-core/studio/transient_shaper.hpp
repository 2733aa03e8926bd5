#pragma once
// Transient shaper (studio kind 5): fast and slow envelope followers of an
// optionally low-cut detector signal decide, sample by sample, how much of
// an attack gain or a sustain gain to apply.
//
// Built once for a sample rate; apply, process and reset run per frame on
// the audio thread and never allocate, lock or block.
#include <array>
#include <cstddef>
#include <span>

#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// Parameter positions, in the order of the graph descriptor table.
enum TransientShaperParam : std::size_t {
  kTsAttackGainDb = 0,
  kTsSustainGainDb = 1,
  kTsFastMs = 2,
  kTsSlowMs = 3,
  kTsStereoLink = 4,
  kTsLowCutHz = 5,
  kTsOutputGainDb = 6,
  kTsDryWet = 7,
  kTransientShaperParamCount = 8,
};

struct TransientShaper {
  std::array<double, kTransientShaperParamCount> params{};  // NaN until applied
  std::array<float, 2> low_cut_state{};
  std::array<float, 2> fast{};
  std::array<float, 2> slow{};
  float sample_rate_hz = 48000.0f;
  float fast_coef = 1.0f;
  float slow_coef = 1.0f;
  float low_cut_coef = 0.0f;  // 0: the detector reads the raw input
  float output_gain = 1.0f;
};

std::array<double, kTransientShaperParamCount> transient_shaper_defaults();

// `values` holds at least 8 entries in parameter order. The rate is clamped
// to 8000..384000 Hz (48000 when not finite).
TransientShaper transient_shaper_new(std::span<const double> values, float sample_rate_hz);
void transient_shaper_apply_params(TransientShaper& t, std::span<const double> values);
// With dry/wet 0 the frame passes bit-exact (the detectors keep running).
stereo::StereoFrame transient_shaper_process(TransientShaper& t, float left, float right);
// Clears the six detector states; parameters stay.
void transient_shaper_reset(TransientShaper& t);

}  // namespace fx_core::studio

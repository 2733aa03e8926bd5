#pragma once
// Envelope filter (auto-wah for bass): a sidechain envelope sweeps a
// morphing state-variable filter between a base and a top cutoff, while a
// low-end protection keeps the lows of the effect dry.
//
// Built once for a sample rate (construction is the only allocation-free
// set-up step too: the record holds no heap memory). Apply, process and
// reset run per frame on the audio thread and never allocate, lock or block.
// `envelope_sweep_range` is a pure function for the user interface thread.
#include <array>
#include <cstddef>
#include <span>
#include <utility>

#include "fft-core/design/state_variable_filter.hpp"
#include "fx-core/stereo/stereo_frame.hpp"
#include "fx-core/dynamics/envelope_follower.hpp"
#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/filters/cut_filter_pair.hpp"

namespace fx_core::envelope {

// Parameter positions, in the order of the graph descriptor table.
enum EnvelopeParam : std::size_t {
  kEnvBaseCutoffHz = 0,
  kEnvSweepSpanOct = 1,
  kEnvResonanceQ = 2,
  kEnvDryWet = 3,
  kEnvFilterMorph = 4,
  kEnvSweepDirection = 5,
  kEnvProtectionHz = 6,
  kEnvWetTrimDb = 7,
  kEnvSensitivityDbfs = 8,
  kEnvAttackMs = 9,
  kEnvReleaseMs = 10,
  kEnvShape = 11,
  kEnvStereoLink = 12,
  kEnvSidechainLowCutHz = 13,
  kEnvSidechainHighCutHz = 14,
  kEnvPeakRmsBlend = 15,
  kEnvRmsAverageMs = 16,
  kEnvListen = 17,
  kEnvelopeFilterParamCount = 18,
};

struct EnvelopeFilter {
  std::array<double, kEnvelopeFilterParamCount> params{};
  std::array<fft_core::design::StateVariableFilter, 2> morph{};
  std::array<fft_core::design::StateVariableFilter, 2> protection{};
  std::array<dynamics::EnvelopeFollowerState, 2> followers{};
  double base_hz = 115.0;
  double top_hz = 1547.0;
  filters::CutFilterPair sidechain{};
  dynamics::EnvelopeFollowerCoefficients follower{};  // blend read from params
  double wet_gain = 1.0;
  double sensitivity_level = 1.0;
  dynamics::Smoother direction{};
  dynamics::Smoother listen{};
  std::array<float, 2> cutoff_hz{};  // telemetry: last left and right cutoff
  float sample_rate_hz = 48000.0f;
  bool processed = false;  // a frame ran since construction or reset
  // The right channel's state equals the left's but is not kept up to date
  // (mono frames run the left channel only); a stereo frame copies it over.
  bool right_follows_left = false;
};

// The defaults of the graph descriptor table, in parameter order.
std::array<double, kEnvelopeFilterParamCount> envelope_filter_defaults();

// `values` holds at least 18 entries in parameter order (fewer is a
// programming error). The rate is clamped to 8000..384000 Hz (48000 when
// not finite).
EnvelopeFilter envelope_filter_new(std::span<const double> values, float sample_rate_hz);

// Cheap when nothing changed; otherwise derives only what changed. Until the
// first frame after construction or reset, changes apply without glide.
void envelope_filter_apply_params(EnvelopeFilter& f, std::span<const double> values);

stereo::StereoFrame envelope_filter_process(EnvelopeFilter& f, float left, float right);

// The frame (x, x): the left output of envelope_filter_process, bit for
// bit, and the same state, computing one channel once both channels'
// states are equal (after reset they are; after stereo frames both
// channels run until they meet again).
float envelope_filter_process_mono(EnvelopeFilter& f, float x);

// Clears filter, follower and sidechain states; glides and smoothers jump to
// their targets; telemetry becomes 0.
void envelope_filter_reset(EnvelopeFilter& f);

struct SweepBounds {
  double base_hz;
  double top_hz;
};

// base = clamp(base, 20, 0.45 x rate), top = min(0.45 x rate, base x
// 2^span). The rate must give 0.45 x rate >= 20 Hz (else abort).
SweepBounds envelope_sweep_bounds(double sample_rate_hz, double base_cutoff_hz, double sweep_span_oct);

// The sweep range the envelope screen draws: sanitises rate, base and span
// (non-finite: 48000, 115, 3.75; clamps 8000..384000, 45..1800, 0..5) and
// returns their sweep bounds.
SweepBounds envelope_sweep_range(float sample_rate_hz, double base_cutoff_hz, double sweep_span_oct);

}  // namespace fx_core::envelope

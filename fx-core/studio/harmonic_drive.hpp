#pragma once
// Harmonic drive (studio kind 10): each channel is split into low, mid and
// high bands; each band is driven through its own 4x-oversampled curve
// (algebraic, cubic or asymmetric, cross-faded over 4 ms on a change), with
// a per-band mix that backs off on transients, a band level and a drive
// compensation. A parallel mix sets how much of the added harmonics joins
// the time-aligned dry bands, and a monitor picks the normal sum, the
// harmonics alone or one band alone. The dry path is delayed by the
// oversamplers' 42 frames, so the whole effect has that latency.
//
// Built once for a sample rate (six oversamplers, allocated once); apply,
// process and reset run per frame on the audio thread and never allocate,
// lock or block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/saturation/oversampler.hpp"
#include "fx-core/stereo/stereo_frame.hpp"
#include "fx-core/studio/crossover.hpp"

namespace fx_core::studio {

// Parameter positions: six global values, then five per band (low, mid,
// high) in the order of `kHdBand*`.
enum HarmonicDriveParam : std::size_t {
  kHdLowCrossoverHz = 0,
  kHdHighCrossoverHz = 1,
  kHdParallelMix = 2,
  kHdOutputGainDb = 3,
  kHdCompensation = 4,
  kHdMonitor = 5,
  kHdFirstBand = 6,
  kHdBandStride = 5,
  kHarmonicDriveParamCount = 21,
};

enum HarmonicDriveBandParam : std::size_t {
  kHdBandDriveDb = 0,
  kHdBandCurve = 1,
  kHdBandMix = 2,
  kHdBandLevelDb = 3,
  kHdBandProtection = 4,
};

// The dry and transient rings' length: the 4x oversampler's latency.
inline constexpr std::size_t kHarmonicDriveDelay = 42;

// The three curves at u = s x drive gain: algebraic u / sqrt(u^2 + 1), cubic
// (1 - v^2/3) v with v = clamp(u, -1, 1), and an asymmetric sigmoid that is 0
// with slope 1 at u = 0.
float harmonic_curve_algebraic(float u);
float harmonic_curve_cubic(float u);
float harmonic_curve_asymmetric(float u);

struct HarmonicDriveBand {
  std::array<saturation::Oversampler, 2> oversamplers{saturation::Oversampler(saturation::OversamplingFactor::kFour),
                                                      saturation::Oversampler(saturation::OversamplingFactor::kFour)};
  std::array<std::array<float, 2>, kHarmonicDriveDelay> dry{};
  std::array<float, kHarmonicDriveDelay> transient{};
  std::array<dynamics::Smoother, 3> weights{};  // algebraic, cubic, asymmetric
  std::uint64_t curve = 0;
  std::array<float, 2> dc{};
  float dc_coef = 0.0f;
  float drive_db = 0.0f;
  float drive_gain = 1.0f;
  float compensation_gain = 1.0f;
  float mix = 0.0f;
  float level_gain = 1.0f;
  float protection = 0.0f;
  float fast = 0.0f;
  float slow = 0.0f;
  float fast_coef = 1.0f;
  float slow_coef = 1.0f;
};

class HarmonicDrive {
 public:
  // `values` holds at least 21 entries in parameter order; the rate is
  // clamped to 8000..384000 Hz (48000 when not finite).
  HarmonicDrive(std::span<const double> values, float sample_rate_hz);

  void apply_params(std::span<const double> values);
  stereo::StereoFrame process(float left, float right);
  void reset();

  const HarmonicDriveBand& band(std::size_t b) const { return bands_[b]; }
  CrossoverPair crossovers() const { return crossovers_; }
  double monitor_gain(std::size_t i) const { return monitor_[i].current; }

 private:
  void apply_band(std::size_t b, std::span<const double> values);
  float drive_sample(HarmonicDriveBand& band, std::size_t channel, float x, float w_a, float w_c, float w_s);

  std::array<HarmonicDriveBand, 3> bands_;
  CrossoverPair crossovers_{};
  std::array<BandSplitter, 2> splitters_{};
  std::array<dynamics::Smoother, 5> monitor_{};
  std::size_t position_ = 0;
  std::array<double, kHarmonicDriveParamCount> params_{};
  float fs_ = 48000.0f;
  float parallel_mix_ = 1.0f;
  float output_gain_ = 1.0f;
};

std::array<double, kHarmonicDriveParamCount> harmonic_drive_defaults();

}  // namespace fx_core::studio

#pragma once
// Multiband compressor (studio kind 18): each channel is split into low,
// mid and high bands; each band runs through its own compressor band with a
// gain floor, a parallel mix blends the gains, and a band solo fades over
// 4 ms.
//
// Built once for a sample rate; apply, process and reset run per frame on
// the audio thread and never allocate, lock or block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fx-core/dynamics/compressor.hpp"
#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/stereo/stereo_frame.hpp"
#include "fx-core/studio/crossover.hpp"

namespace fx_core::studio {

// Parameter positions: five global values, then nine per band (low, mid,
// high) in the order of `kMbBand*`.
enum MultibandParam : std::size_t {
  kMbLowCrossoverHz = 0,
  kMbHighCrossoverHz = 1,
  kMbParallelMix = 2,
  kMbStereoLink = 3,
  kMbSoloBand = 4,
  kMbFirstBand = 5,
  kMbBandStride = 9,
  kMultibandParamCount = 32,
};

// Offsets inside one band's nine values.
enum MultibandBandParam : std::size_t {
  kMbBandThresholdDbfs = 0,
  kMbBandRatio = 1,
  kMbBandAttackMs = 2,
  kMbBandReleaseMs = 3,
  kMbBandKneeDb = 4,
  kMbBandReductionCapDb = 5,
  kMbBandMakeupDb = 6,
  kMbBandRmsBlend = 7,
  kMbBandRmsTimeMs = 8,
};

struct MultibandCompressor {
  std::array<dynamics::BandCompressor, 3> bands;
  CrossoverPair crossovers{};  // as applied (limited)
  std::array<BandSplitter, 2> splitters;
  double parallel_mix = 1.0;
  std::uint64_t solo = 0;  // 0 all bands, 1..3 one band
  std::array<dynamics::Smoother, 3> solo_gain{};
  std::array<double, kMultibandParamCount> params{};
  float sample_rate_hz = 48000.0f;
};

std::array<double, kMultibandParamCount> multiband_defaults();

// `values` holds at least 32 entries in parameter order. The rate is clamped
// to 8000..384000 Hz (48000 when not finite).
MultibandCompressor multiband_new(std::span<const double> values, float sample_rate_hz);
void multiband_apply_params(MultibandCompressor& m, std::span<const double> values);
stereo::StereoFrame multiband_process(MultibandCompressor& m, float left, float right);
// Clears the splitters and compressors and snaps the solo fades.
void multiband_reset(MultibandCompressor& m);

}  // namespace fx_core::studio

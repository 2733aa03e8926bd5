/*
 * Splits both channels into three bands, asks one compressor per band for a left and a right gain,
 * and sums the bands after applying those gains and the solo fades. multiband_new builds the whole
 * state, and multiband_apply_params later updates the parts whose values differ from the copy in
 * params. Splitting and summing work on the band signals themselves, while the compressors
 * contribute just their gains.
 */
#include "fx-core/studio/multiband_compressor.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {
namespace {

// Picks one band's nine values in the field order of the record. Band 2 starts at 5 + 2 * 9 = 23,
// so its ratio is values[24] and its last value is values[31].
dynamics::BandCompressorRecord band_record(std::span<const double> values, std::size_t band) {
  const std::size_t o = kMbFirstBand + band * kMbBandStride;
  const auto v = [&](std::size_t i) { return static_cast<float>(values[o + i]); };
  return {v(kMbBandThresholdDbfs),  v(kMbBandRatio),    v(kMbBandAttackMs), v(kMbBandReleaseMs), v(kMbBandKneeDb),
          v(kMbBandReductionCapDb), v(kMbBandMakeupDb), v(kMbBandRmsBlend), v(kMbBandRmsTimeMs)};
}

// Zero, negative and NaN values select all bands; others are truncated, so 2.7 solos the mid band.
// The value must stay below 4, since a higher number matches no band and fades out all three.
void set_solo_targets(MultibandCompressor& m, double solo_value) {
  m.solo = solo_value > 0.0 ? static_cast<std::uint64_t>(solo_value) : 0;
  for (std::size_t b = 0; b < 3; ++b) m.solo_gain[b].target = (m.solo == 0 || m.solo == b + 1) ? 1.0 : 0.0;
}

// The floor is set along with the record because it depends on the record's makeup and reduction
// cap.
void apply_band(dynamics::BandCompressor& band, const dynamics::BandCompressorRecord& r, float link) {
  dynamics::band_compressor_set_record(band, r, link);
  dynamics::band_compressor_set_floor(band, r.makeup_db, r.reduction_cap_db);
}

}  // namespace

std::array<double, kMultibandParamCount> multiband_defaults() {
  return kind_defaults<kMultibandParamCount>(graph::NodeCode::Multiband);
}

MultibandCompressor multiband_new(std::span<const double> values, float sample_rate_hz) {
  assert(values.size() >= kMultibandParamCount);
  MultibandCompressor m;
  m.sample_rate_hz = stereo::processor_rate_hz(sample_rate_hz);
  m.crossovers = band_crossover_limits(m.sample_rate_hz, values[kMbLowCrossoverHz], values[kMbHighCrossoverHz]);
  for (auto& s : m.splitters) s = band_splitter_new(m.sample_rate_hz, m.crossovers);
  const auto link = static_cast<float>(values[kMbStereoLink]);
  for (std::size_t b = 0; b < 3; ++b) {
    m.bands[b] = dynamics::band_compressor_new(band_record(values, b), m.sample_rate_hz, link);
  }
  m.parallel_mix = values[kMbParallelMix];
  for (auto& g : m.solo_gain) g = dynamics::smoother_new_ms(1.0, 4.0, m.sample_rate_hz);
  set_solo_targets(m, values[kMbSoloBand]);
  // Jumps to the targets just set, so a solo present at creation does not fade in.
  for (auto& g : m.solo_gain) dynamics::smoother_jump(g);
  std::copy_n(values.begin(), kMultibandParamCount, m.params.begin());
  return m;
}

void multiband_apply_params(MultibandCompressor& m, std::span<const double> values) {
  assert(values.size() >= kMultibandParamCount);
  // NaN compares unequal even to itself, so it counts as changed on each call.
  const auto changed = [&](std::size_t i) { return !(values[i] == m.params[i]); };
  bool any = false;
  for (std::size_t i = 0; i < kMultibandParamCount && !any; ++i) any = changed(i);
  if (!any) return;
  if (changed(kMbLowCrossoverHz) || changed(kMbHighCrossoverHz)) {
    const CrossoverPair limited =
        band_crossover_limits(m.sample_rate_hz, values[kMbLowCrossoverHz], values[kMbHighCrossoverHz]);
    // Compares the limited pair, so moving a crossover beyond its limit leaves the splitters
    // untouched.
    if (!(limited == m.crossovers)) {
      m.crossovers = limited;
      for (auto& s : m.splitters) band_splitter_set(s, limited);
    }
  }
  m.parallel_mix = values[kMbParallelMix];
  if (changed(kMbSoloBand)) set_solo_targets(m, values[kMbSoloBand]);
  const auto link = static_cast<float>(values[kMbStereoLink]);
  for (std::size_t b = 0; b < 3; ++b) {
    const std::size_t o = kMbFirstBand + b * kMbBandStride;
    // The link is shared, so changing it updates all three bands.
    bool band_changed = changed(kMbStereoLink);
    for (std::size_t i = o; i < o + kMbBandStride; ++i) band_changed = band_changed || changed(i);
    if (band_changed) apply_band(m.bands[b], band_record(values, b), link);
  }
  // Copied last, because changed() reads the old values from m.params.
  std::copy_n(values.begin(), kMultibandParamCount, m.params.begin());
}

stereo::StereoFrame multiband_process(MultibandCompressor& m, float left, float right) {
  const Bands l = band_splitter_split(m.splitters[0], left);
  const Bands r = band_splitter_split(m.splitters[1], right);
  const std::array<double, 3> band_l{l.low, l.mid, l.high};
  const std::array<double, 3> band_r{r.low, r.mid, r.high};
  const double p = m.parallel_mix;
  double out_l = 0.0;
  double out_r = 0.0;
  for (std::size_t b = 0; b < 3; ++b) {
    dynamics::BandCompressor& band = m.bands[b];
    const dynamics::CompressorOutput o = dynamics::studio_compressor_process(
        band.compressor, static_cast<float>(band_l[b]), static_cast<float>(band_r[b]));
    const float floor = band.gain_floor;
    // std::max would hand back a NaN first argument, so NaN is replaced by the floor beforehand.
    const double gl = std::isnan(o.gain_left) ? floor : std::max(o.gain_left, floor);
    const double gr = std::isnan(o.gain_right) ? floor : std::max(o.gain_right, floor);
    // Stepped once per frame and used for both sides; a step per channel would halve the fade
    // time.
    const double s = dynamics::smoother_step(m.solo_gain[b]);
    // The mix blends the gain toward 1: a gain of 0.5 at p = 0.5 gives 0.75, and p = 0 leaves the
    // band uncompressed.
    out_l += band_l[b] * ((gl - 1.0) * p + 1.0) * s;
    out_r += band_r[b] * ((gr - 1.0) * p + 1.0) * s;
  }
  return {static_cast<float>(out_l), static_cast<float>(out_r)};
}

// Parameters and solo targets survive; running fades end at their targets.
void multiband_reset(MultibandCompressor& m) {
  for (auto& s : m.splitters) band_splitter_reset(s);
  for (auto& b : m.bands) dynamics::studio_compressor_reset(b.compressor);
  for (auto& g : m.solo_gain) dynamics::smoother_jump(g);
}

}  // namespace fx_core::studio

#pragma once
// Harmonic tremolo: each channel is split at a one-pole crossover and the
// low and the high band are modulated by separately phased copies of one
// LFO, so that (with a band phase of 180 degrees) the bands swell in turn.
// The LFO runs free or at a note division of the tempo; its shape morphs
// from a cosine toward a squarer wave, its symmetry moves the trough, an
// optical-cell response softens its steps (rising faster than falling) and
// a pick-attack detector briefly reduces the depth on hard attacks.
//
// Plain data, no heap memory; setting, processing and reset are real-time
// safe. Audio thread only.
#include <array>
#include <cstddef>
#include <span>

#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// Parameters in descriptor order, with the timing division given as its
// length in beats (0: free running at `rate_hz`).
struct HarmonicTremoloSettings {
  static constexpr std::size_t kCount = 17;
  double rate_hz = 3.2;
  double low_depth = 0.64;
  double high_depth = 0.76;
  double mix = 1.0;
  double division_beats = 0.0;
  double wave_shape = 0.18;
  double symmetry = 0.5;
  double optical_response_ms = 4.0;
  double band_phase_deg = 180.0;
  double stereo_phase_deg = 52.0;
  double crossover_hz = 630.0;
  double low_trim_db = 0.0;
  double high_trim_db = 0.0;
  double wet_trim_db = 0.0;
  double pick_protection = 0.35;
  double pick_floor_dbfs = -40.0;
  double pick_recovery_ms = 95.0;

  friend bool operator==(const HarmonicTremoloSettings&, const HarmonicTremoloSettings&) = default;
};

// `values` holds at least 17 entries in descriptor order, entry 4 already
// converted to beats.
HarmonicTremoloSettings harmonic_tremolo_settings_from(std::span<const double> values);

// The LFO at a phase in cycles: a cosine whose trough sits at phase
// `symmetry` (0.5: plain cosine), morphed by `shape` toward 7c / (6|c| + 1).
double tremolo_lfo_shape(double phase, double symmetry, double shape);

class HarmonicTremolo {
 public:
  HarmonicTremolo(const HarmonicTremoloSettings& settings, float sample_rate_hz);

  // Cheap when nothing changed.
  void set_params(const HarmonicTremoloSettings& settings);
  // One frame at a tempo in BPM (read only for a synced division).
  stereo::StereoFrame process(float left, float right, double tempo_bpm);
  void reset();

  double phase() const { return phase_; }
  // The smoothed LFO values: left low, left high, right low, right high.
  const std::array<double, 4>& lfo_values() const { return smoothed_; }
  // The pick detector's hold (0..1).
  double pick_hold() const { return hold_; }

 private:
  double phase_ = 0.0;
  std::array<double, 4> smoothed_{};
  bool initialised_ = false;
  std::array<double, 2> crossover_state_{};
  double crossover_coefficient_ = 0.0;
  double low_gain_ = 1.0;
  double high_gain_ = 1.0;
  double optical_attack_ = 1.0;
  double optical_release_ = 1.0;
  double envelope_ = 0.0;
  double slow_ = 0.0;
  double hold_ = 0.0;
  double decay_ = 0.0;
  double slow_coefficient_ = 0.0;
  double floor_ = 0.0;
  double recovery_ = 0.0;
  HarmonicTremoloSettings applied_;  // NaN until the first apply
  float rate_;
};

}  // namespace fx_core::studio

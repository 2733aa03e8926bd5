/*
 * Splits each sample into a one-pole low part and the remainder, scales both by gains taken from
 * smoothed LFO copies, and adds the change to the dry sample. set_params compares new settings
 * with applied_ and recomputes just the coefficients that differ; process then reads both applied_
 * and those coefficients. Within a frame the four LFO copies and the pick detector run first,
 * because both channels share their results. The constructor runs reset before set_params, and
 * reset leaves the settings alone.
 */
#include "fx-core/studio/harmonic_tremolo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx-core/dsp_math.hpp"

namespace fx_core::studio {

namespace {

constexpr double kTiny = 1e-25;  // states below this magnitude become 0
constexpr double kDefaultTempoBpm = 120.0;

// NaN fails the comparison and passes through unchanged.
double flush_tiny(double v) { return std::fabs(v) < kTiny ? 0.0 : v; }

}  // namespace

// Initialises by position, so the indices must follow the field order of the struct; the size of v
// is not checked.
HarmonicTremoloSettings harmonic_tremolo_settings_from(std::span<const double> v) {
  return HarmonicTremoloSettings{v[0], v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7], v[8],
                                 v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16]};
}

double tremolo_lfo_shape(double phase, double symmetry, double shape) {
  double p = phase - std::floor(phase);
  // A tiny negative phase can round up to exactly 1.0 after the floor.
  if (p >= 1.0) p = 0.0;
  const double q = p < symmetry ? 0.5 * p / symmetry : 0.5 + 0.5 * (p - symmetry) / (1.0 - symmetry);
  const double c = std::cos(2.0 * std::numbers::pi * q);
  return c + shape * (7.0 * c / (6.0 * std::fabs(c) + 1.0) - c);
}

HarmonicTremolo::HarmonicTremolo(const HarmonicTremoloSettings& settings, float sample_rate_hz)
    : rate_(stereo::processor_rate_hz(sample_rate_hz)) {
  // NaN equals nothing, so the first set_params finds each field changed and fills in each
  // coefficient.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  applied_ = {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
  reset();
  set_params(settings);
}

void HarmonicTremolo::set_params(const HarmonicTremoloSettings& s) {
  if (s == applied_) return;
  const HarmonicTremoloSettings& old = applied_;
  const double rate = rate_;
  if (!(s.optical_response_ms == old.optical_response_ms)) {
    // Exactly 1.0 in both coefficients is what process tests for to bypass the smoothing.
    if (s.optical_response_ms == 0.0) {
      optical_attack_ = optical_release_ = 1.0;
    } else {
      optical_attack_ = stereo::time_coefficient(s.optical_response_ms, rate);
      optical_release_ = stereo::time_coefficient(2.35 * s.optical_response_ms, rate);
    }
  }
  if (!(s.crossover_hz == old.crossover_hz)) {
    const double g = std::tan(std::numbers::pi * s.crossover_hz / rate);
    crossover_coefficient_ = g / (1.0 + g);
  }
  if (!(s.low_trim_db == old.low_trim_db) || !(s.high_trim_db == old.high_trim_db) ||
      !(s.wet_trim_db == old.wet_trim_db)) {
    low_gain_ = db_to_gain_f64(s.low_trim_db + s.wet_trim_db);
    high_gain_ = db_to_gain_f64(s.wet_trim_db + s.high_trim_db);
  }
  if (!(s.pick_floor_dbfs == old.pick_floor_dbfs)) floor_ = db_to_gain_f64(s.pick_floor_dbfs);
  if (!(s.pick_recovery_ms == old.pick_recovery_ms)) {
    recovery_ = std::exp(-1000.0f / (static_cast<float>(s.pick_recovery_ms) * rate_));
  }
  // Stored last, because old is a reference to applied_.
  applied_ = s;
}

void HarmonicTremolo::reset() {
  phase_ = 0.0;
  smoothed_ = {};
  initialised_ = false;
  crossover_state_ = {};
  envelope_ = slow_ = hold_ = 0.0;
  decay_ = std::exp(-1000.0 / (7.0 * rate_));
  slow_coefficient_ = stereo::time_coefficient(29.0, rate_);
}

stereo::StereoFrame HarmonicTremolo::process(float left, float right, double tempo_bpm) {
  const HarmonicTremoloSettings& s = applied_;
  const double rate = rate_;

  // LFO: four phased copies, then the phase advances.
  double freq_hz = s.rate_hz;
  if (s.division_beats > 0.0) {
    const double tempo = std::isfinite(tempo_bpm) ? std::clamp(tempo_bpm, 20.0, 480.0) : kDefaultTempoBpm;
    freq_hz = tempo / (60.0 * s.division_beats);
  }
  const double band = s.band_phase_deg / 360.0;
  const double stereo_offset = s.stereo_phase_deg / 360.0;
  const double at[4] = {phase_, phase_ + band, phase_ + stereo_offset, phase_ + band + stereo_offset};
  const bool optical = !(optical_attack_ == 1.0 && optical_release_ == 1.0);
  for (std::size_t i = 0; i < 4; ++i) {
    const double v = tremolo_lfo_shape(at[i], s.symmetry, s.wave_shape);
    double& m = smoothed_[i];
    // The first frame jumps to the LFO value instead of gliding up from 0.
    if (!initialised_ || !optical) {
      m = v;
    } else {
      m += (v - m) * (v < m ? optical_release_ : optical_attack_);
    }
  }
  initialised_ = true;
  phase_ += freq_hz / rate;
  phase_ -= std::floor(phase_);

  // Pick detector.
  envelope_ = flush_tiny(std::max(std::max(std::fabs(static_cast<double>(left)), std::fabs(static_cast<double>(right))),
                                  envelope_ * decay_));
  slow_ = flush_tiny(slow_ + (envelope_ - slow_) * slow_coefficient_);
  // On a steady tone slow_ catches up with envelope_ and the excess is 0. With envelope_ 0.5,
  // slow_ 0.1 and floor_ 0.01 it is 0.362, so t reaches its limit of 1.
  const double excess = std::max(envelope_ - 1.28 * slow_ - floor_, 0.0);
  const double t = std::min(2.0 * excess / (envelope_ + floor_), 1.0);
  hold_ = flush_tiny(std::max(t, hold_ * recovery_));
  const double duck = 1.0 - s.pick_protection * hold_;

  const float in[2] = {left, right};
  float out[2];
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const double x = in[ch];
    double& state = crossover_state_[ch];
    const double v = (x - state) * crossover_coefficient_;
    const double low = state + v;
    state = flush_tiny(low + v);
    const double w = s.mix;
    // Tested after the state update, so the crossover keeps tracking the input while the mix is 0.
    if (w == 0.0) {
      out[ch] = in[ch];
      continue;
    }
    const double m_low = smoothed_[2 * ch];
    const double m_high = smoothed_[2 * ch + 1];
    // 1 - m runs from 0 to 2, hence the half. At m = -1, duck 1 and depth 0.76 the gain before
    // trim is 0.24.
    const double d = 0.5 * duck;
    const double g_high = (1.0 - (1.0 - m_high) * d * s.high_depth) * high_gain_;
    const double g_low = (1.0 - (1.0 - m_low) * d * s.low_depth) * low_gain_;
    // g_low x low + g_high x high - x, with high = x - low.
    const double delta = low * (g_low - g_high) + (g_high - 1.0) * x;
    // A zero delta returns the input sample bit for bit.
    out[ch] = delta == 0.0 ? in[ch] : static_cast<float>(x + w * delta);
  }
  return {out[0], out[1]};
}

}  // namespace fx_core::studio

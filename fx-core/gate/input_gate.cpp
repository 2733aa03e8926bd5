/*
 * Gates a block of mono samples by following their peak level and steering a gain towards 1 or a
 * floor. The set_params call turns the decibel and millisecond settings into linear thresholds and
 * per-sample coefficients, so the sample loop needs no logarithm or exponential. That loop keeps
 * the envelope, gain, hold countdown and open flag between blocks, which makes the result
 * independent of how the stream is cut into blocks.
 */
#include "fx-core/gate/input_gate.hpp"

#include <algorithm>
#include <cmath>

#include "fx-core/dsp_math.hpp"

namespace fx_core::gate {
namespace {

// Finiteness is tested first because std::clamp would hand a NaN straight back; an infinity also
// takes the fallback, not the nearer bound.
float sanitize(float v, float fallback, float lo, float hi) {
  return std::clamp(std::isfinite(v) ? v : fallback, lo, hi);
}

// 1 - exp(-1 / (ms / 1000 x rate)), or 1 for a time of 0.
float time_coefficient(float ms, float rate) {
  // A coefficient of 1 reaches the target in one sample. Otherwise 1 ms at 48000 Hz gives 1 -
  // exp(-1/48), about 0.0206 of the remaining distance per sample.
  if (ms <= 0.0f) return 1.0f;
  return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(ms) / 1000.0 * rate)));
}

}  // namespace

InputGateSettings input_gate_sanitize(const InputGateSettings& s) {
  const InputGateSettings d;
  InputGateSettings r;
  r.threshold_db = sanitize(s.threshold_db, d.threshold_db, -120.0f, 0.0f);
  r.hysteresis_db = sanitize(s.hysteresis_db, d.hysteresis_db, 0.0f, 24.0f);
  r.attack_ms = sanitize(s.attack_ms, d.attack_ms, 0.0f, 100.0f);
  r.hold_ms = sanitize(s.hold_ms, d.hold_ms, 0.0f, 2000.0f);
  r.release_ms = sanitize(s.release_ms, d.release_ms, 0.0f, 5000.0f);
  r.range_db = sanitize(s.range_db, d.range_db, 0.0f, 120.0f);
  r.detector_ms = sanitize(s.detector_ms, d.detector_ms, 0.1f, 500.0f);
  return r;
}

InputGate::InputGate(float sample_rate_hz) : sample_rate_hz_(std::max(sample_rate_hz, 1000.0f)) {
  // A NaN rate passes through std::max unchanged, and so does positive infinity. Both must be
  // replaced before set_params derives anything from the rate.
  if (!std::isfinite(sample_rate_hz_)) sample_rate_hz_ = 48000.0f;
  InputGateSettings defaults;
  set_params(defaults);
}

// Envelope, gain and a running hold countdown are left alone, so new settings take over from the
// present gain. A new hold length counts from the next sample that reads as open.
void InputGate::set_params(InputGateSettings& settings) {
  settings = input_gate_sanitize(settings);
  settings_ = settings;
  const double r = sample_rate_hz_;
  open_threshold_ = db_to_gain_f32(settings.threshold_db);
  close_threshold_ = db_to_gain_f32(settings.threshold_db - settings.hysteresis_db);
  if (settings.range_db >= 120.0f) {
    floor_gain_ = 0.0f;
    // 80 ms at 48000 Hz gives 3840 steps of 1/3840. The minimum of one step keeps the division
    // finite for a release of 0, which then mutes in a single sample.
    const double ramp = std::max(std::round(settings.release_ms / 1000.0 * r), 1.0);
    mute_step_ = static_cast<float>(1.0 / ramp);
  } else {
    floor_gain_ = db_to_gain_f32(-settings.range_db);
    mute_step_ = 0.0f;
  }
  hold_length_ = static_cast<std::uint64_t>(std::round(settings.hold_ms / 1000.0 * r));
  attack_ = time_coefficient(settings.attack_ms, sample_rate_hz_);
  release_ = time_coefficient(settings.release_ms, sample_rate_hz_);
  decay_ = static_cast<float>(std::exp(-1.0 / (settings.detector_ms / 1000.0 * r)));
}

template <bool kFullMute>
void InputGate::run(std::span<float> samples) {
  float envelope = envelope_;
  float gain = gain_;
  std::uint64_t countdown = countdown_;
  bool open = open_ != 0;
  for (float& x : samples) {
    // An infinite level would stay in the envelope for good, since infinity times the decay is
    // still infinity, and would hold the gate open until reset.
    const float level = std::isfinite(x) ? std::fabs(x) : 0.0f;
    envelope = std::max(level, envelope * decay_);
    if (envelope < 1e-30f) envelope = 0.0f;  // far under any threshold; no subnormal tail
    bool counts_open;
    if (envelope >= open_threshold_) {
      open = true;
      counts_open = true;
    } else if (envelope < close_threshold_) {
      open = false;
      counts_open = false;
    } else {
      counts_open = open;  // between the thresholds the gate keeps its state
    }
    float target = 1.0f;
    bool ramp_down = false;
    if (counts_open) {
      // Reloaded on every open sample, so the hold runs from the last one. The target stays 1
      // meanwhile, letting an unfinished attack continue.
      countdown = hold_length_;
    } else if (countdown > 0) {
      --countdown;  // hold
    } else {
      target = floor_gain_;
      // Once the gain is 0 the ramp stops, and the smoothing branch keeps it there because its
      // target is 0 too.
      ramp_down = kFullMute && gain > 0.0f;
    }
    if (ramp_down) {
      // Rounding in the running sum is well under half a step, so the ramp
      // lands on exactly 0 after release x rate steps.
      gain -= mute_step_;
      if (gain < 0.5f * mute_step_) gain = 0.0f;
    } else {
      gain += (target - gain) * (target > gain ? attack_ : release_);
    }
    x *= gain;
  }
  envelope_ = envelope;
  gain_ = gain;
  countdown_ = countdown;
  open_ = open ? 1 : 0;
}

void InputGate::process(std::span<float> samples) {
  // The exact comparison works because set_params stores a literal 0 for full mute.
  if (floor_gain_ == 0.0f) {
    run<true>(samples);
  } else {
    run<false>(samples);
  }
}

// Coefficients stay. With no hold left, a quiet first sample starts the release at once, and a
// first level between the thresholds counts as closed.
void InputGate::reset() {
  countdown_ = 0;
  envelope_ = 0.0f;
  gain_ = 1.0f;
  open_ = 0;
}

}  // namespace fx_core::gate

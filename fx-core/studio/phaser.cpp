/*
 * Holds two independent phasers that sweep chains of all-pass stages and mix the result with the
 * dry signal. GraphPhaserNode runs one bank per channel and recomputes its filter coefficients for
 * each sample. StereoPhaser computes target coefficients once per interval_ frames and ramps
 * linearly between them, with regeneration, an envelope follower and a crossfaded choice of stage
 * count. In both, set_params compares with stored values that start as NaN, so the constructor's
 * call applies everything.
 */
#include "fx-core/studio/phaser.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "base/fatal.hpp"
#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {

// ---- graph phaser node ----

PhaserBank phaser_bank_new(std::uint32_t stages, float sample_rate_hz) {
  if (stages < 2 || stages > kMaxPhaserBankStages) rk::fatal("phaser bank stage count out of range");
  PhaserBank b;
  b.stages = stages;
  b.sample_rate_hz = sample_rate_hz;
  return b;
}

// Runs the stages in series as second-order all-passes that share one frequency, so a single
// coefficient pair serves the whole bank.
float phaser_process_sample(PhaserBank& b, float x) {
  constexpr float kTwoPi = 6.2831855f;
  // At depth 1 the sweep covers 200 to 2000 Hz; at depth 0 it rests at the middle, 1100 Hz.
  const float f = ((std::sin(b.angle) * 0.5f + 0.5f) * b.depth + (1.0f - b.depth) * 0.5f) * 1800.0f + 200.0f;
  const float w = kTwoPi * f / b.sample_rate_hz;
  const float alpha = std::sin(w) / 2.0f;
  const float c = std::cos(w);
  const float a2 = (1.0f - alpha) / (1.0f + alpha);
  const float a1 = 2.0f * c / (1.0f + alpha);
  float in = x;
  for (std::uint32_t i = 0; i < b.stages; ++i) {
    const float y = a2 * (in - b.y2[i]) - a1 * (b.x1[i] - b.y1[i]) + b.x2[i];
    // The older sample is moved before the newer one overwrites its slot.
    b.x2[i] = b.x1[i];
    b.x1[i] = in;
    b.y2[i] = b.y1[i];
    b.y1[i] = flush_f32(y);
    in = b.y1[i];
  }
  b.angle += kTwoPi * b.rate_hz / b.sample_rate_hz;
  // One subtraction is enough while the rate stays below the sample rate.
  if (b.angle > kTwoPi) b.angle -= kTwoPi;
  // The feedback value adds a scaled copy of the dry input to the wet signal; nothing recirculates
  // through the stages.
  return (b.feedback * x * 0.3f + in) * b.mix + (1.0f - b.mix) * x;
}

void phaser_bank_reset(PhaserBank& b) {
  b.x1.fill(0.0f);
  b.x2.fill(0.0f);
  b.y1.fill(0.0f);
  b.y2.fill(0.0f);
  b.angle = 0.0f;
}

GraphPhaserNode::GraphPhaserNode(std::uint32_t stages, std::span<const float> values, float sample_rate_hz)
    : banks_{phaser_bank_new(stages, sample_rate_hz), phaser_bank_new(stages, sample_rate_hz)} {
  if (values.size() < kGraphPhaserParamCount) rk::fatal("graph phaser node needs all 4 parameter values");
  // NaN makes the comparison in set_params fail, so the first values are applied.
  stored_.fill(std::numeric_limits<float>::quiet_NaN());
  set_params(values);
}

void GraphPhaserNode::set_params(std::span<const float> values) {
  bool same = true;
  for (std::size_t i = 0; i < kGraphPhaserParamCount; ++i) same = same && values[i] == stored_[i];
  if (same) return;
  // Keeps the raw values, not the clamped ones, so an out-of-range value that is sent again still
  // counts as unchanged.
  std::copy_n(values.begin(), kGraphPhaserParamCount, stored_.begin());
  for (PhaserBank& b : banks_) {
    b.rate_hz = values[kGphRateHz];
    b.depth = std::clamp(values[kGphDepth], 0.0f, 1.0f);
    b.feedback = std::clamp(values[kGphFeedback], -0.95f, 0.95f);
    b.mix = std::clamp(values[kGphDryWet], 0.0f, 1.0f);
  }
}

stereo::StereoFrame GraphPhaserNode::process(float left, float right) {
  return {phaser_process_sample(banks_[0], left), phaser_process_sample(banks_[1], right)};
}

void GraphPhaserNode::reset() {
  for (PhaserBank& b : banks_) phaser_bank_reset(b);
}

// ---- stereo phaser ----
namespace {

// Offsets come in pairs of opposite sign, so the first 4, 6, 8 or 12 stages stay centred on the
// sweep frequency. They span -1/2 to 1/2, which makes the spread the full width in octaves: 2
// octaves gives factors 0.5 to 2.
constexpr std::array<double, kStereoPhaserStages> kSpreadOffsets{-1.0 / 2,  1.0 / 2,  -1.0 / 6,  1.0 / 6,
                                                                 -1.0 / 3,  1.0 / 3,  -1.0 / 12, 1.0 / 12,
                                                                 -5.0 / 12, 5.0 / 12, -1.0 / 4,  1.0 / 4};

double frac(double x) { return x - std::floor(x); }

// Maps to tap 0..3; NaN and negative values give 0.
std::size_t stage_index(double v) {
  if (!(v > 0.0)) return 0;
  return static_cast<std::size_t>(std::min(std::round(v), 3.0));
}

}  // namespace

std::array<double, kStereoPhaserParamCount> stereo_phaser_defaults() {
  return kind_defaults<kStereoPhaserParamCount>(graph::NodeCode::StereoPhaser);
}

// A positive cycle length overrides the free rate: 4 beats at 120 BPM gives 120 / 240 = 0.5 Hz.
// The synced rate is capped at 40 Hz.
double stereo_phaser_rate_hz(double rate_hz, double cycle_beats, double bpm) {
  if (cycle_beats > 0.0) return std::min(bpm / (std::max(cycle_beats, 0.125) * 60.0), 40.0);
  return rate_hz;
}

StereoPhaser::StereoPhaser(float sample_rate_hz, std::span<const double> values)
    : fs_(stereo::processor_rate_hz(sample_rate_hz)) {
  attack_ = stereo::time_coefficient(4.0, fs_);
  weight_coef_ = stereo::time_coefficient(3.5, fs_);
  // Coefficients are updated about 4000 times a second, each 12 frames at 48 kHz.
  interval_ = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::round(fs_ / 4000.0)), 1);
  params_.fill(std::numeric_limits<double>::quiet_NaN());
  set_params(values);
  weights_.fill(0.0);
  // Comes after set_params, which chooses selected_; the first frame then starts without a fade.
  weights_[selected_] = 1.0;
}

void StereoPhaser::set_params(std::span<const double> values) {
  assert(values.size() >= kStereoPhaserParamCount);
  const auto changed = [&](std::size_t i) { return !(values[i] == params_[i]); };
  if (changed(kSphRegeneration)) regeneration_ = values[kSphRegeneration];
  if (changed(kSphDryWet)) mix_ = values[kSphDryWet];
  // Changes just the target; process fades the weights toward it.
  if (changed(kSphStages)) selected_ = stage_index(values[kSphStages]);
  if (changed(kSphSpreadOct)) {
    for (std::size_t i = 0; i < kStereoPhaserStages; ++i) {
      multipliers_[i] = std::exp2(kSpreadOffsets[i] * values[kSphSpreadOct]);
    }
  }
  if (changed(kSphDampingHz)) damping_ = one_pole_lowpass_coefficient(values[kSphDampingHz], fs_);
  if (changed(kSphBassProtectHz)) {
    const double f = values[kSphBassProtectHz];
    bass_coef_ = static_cast<float>(one_pole_exp_coefficient(f, fs_));
    if (f == 0.0) {
      // process_channel skips these filters while their coefficient is 0, so old contents would
      // otherwise return when bass protection is switched on again.
      for (Channel& ch : channels_) ch.bass1 = ch.bass2 = 0.0f;
    }
  }
  if (changed(kSphWetTrimDb)) trim_gain_ = db_to_gain_mul_f64(values[kSphWetTrimDb]);
  if (changed(kSphEnvelopeReleaseMs)) release_ = stereo::time_coefficient(values[kSphEnvelopeReleaseMs], fs_);
  std::copy_n(values.begin(), kStereoPhaserParamCount, params_.begin());
}

// Stage coefficients are left as they are: with started_ false and the countdown at 0, the next
// frame sets them directly.
void StereoPhaser::reset() {
  for (Channel& ch : channels_) {
    for (Stage& s : ch.stage) {
      s.state = 0.0;
      s.increment = 0.0;
    }
    ch.feedback = 0.0;
    ch.bass1 = ch.bass2 = 0.0f;
  }
  envelope_ = 0.0;
  phase_ = 0.0;
  countdown_ = 0;
  started_ = false;
  weights_.fill(0.0);
  weights_[selected_] = 1.0;
}

void StereoPhaser::update_coefficients(double phi) {
  const double e = params_[kSphEnvelopeBlend];
  const double shape = params_[kSphSineTriangle];
  const auto modulation = [&](double p) {
    const double s = std::sin(2.0 * std::numbers::pi * p);
    // A triangle in phase with the sine: 0 at p = 0, 1 at 0.25 and -1 at 0.75.
    const double t = 1.0 - 4.0 * std::fabs(frac(p + 0.25) - 0.5);
    const double lfo = s + (t - s) * shape;
    // The envelope is mapped from 0..1 to -1..1 and displaces the LFO as |e| grows. A negative e
    // reverses the envelope's direction.
    return (2.0 * envelope_ - 1.0) * e + lfo * (1.0 - std::fabs(e));
  };
  const double u = 2.5 * params_[kSphDepth];
  // Half the offset in octaves, since left moves down and right up: 12 semitones gives 0.5 octave
  // each way.
  const double o = params_[kSphStereoOffsetSt] / 24.0;
  const double center = params_[kSphCenterHz];
  // Half the phase difference in cycles, applied in opposite directions: 90 degrees gives 0.125
  // each way.
  const double spread = params_[kSphStereoPhaseDeg] / 720.0;
  const std::array<double, 2> sweep{center * std::exp2(u * modulation(phi - spread) - o),
                                    center * std::exp2(u * modulation(phi + spread) + o)};
  const double top = 0.45 * fs_;
  for (std::size_t c = 0; c < 2; ++c) {
    for (std::size_t i = 0; i < kStereoPhaserStages; ++i) {
      // The upper limit keeps the tangent finite and positive. With this argument order std::max
      // also turns NaN into 25 Hz.
      const double f = std::min(top, std::max(25.0, sweep[c] * multipliers_[i]));
      const double t = std::tan(std::numbers::pi * f / fs_);
      const double k = (t - 1.0) / (t + 1.0);
      Stage& s = channels_[c].stage[i];
      if (!started_) {
        s.k = k;
        s.increment = 0.0;
      } else {
        // process_channel adds this once per frame, so k arrives at its target as the next update
        // falls due.
        s.increment = (k - s.k) / static_cast<double>(interval_);
      }
    }
  }
  started_ = true;
}

// Sends the input plus the previous frame's filtered feedback through the whole chain, whichever
// stage count is selected, so each tap is ready for a crossfade.
float StereoPhaser::process_channel(Channel& ch, float x) {
  double u = x + ch.feedback * regeneration_;
  std::array<double, 4> taps{};
  for (std::size_t i = 0; i < kStereoPhaserStages; ++i) {
    Stage& s = ch.stage[i];
    s.k += s.increment;
    // With c * c + k * k = 1, each stage rotates the pair (input, state) and preserves its energy,
    // even while k is ramping.
    const double c = std::sqrt((1.0 + s.k) * (1.0 - s.k));
    // The old state is needed for the output after the state has been overwritten.
    const double old = s.state;
    s.state = flush_f64(c * u - s.k * old);
    u = c * old + s.k * u;
    // The taps follow stages 4, 6, 8 and the last.
    if (i == 3) taps[0] = u;
    if (i == 5) taps[1] = u;
    if (i == 7) taps[2] = u;
  }
  taps[3] = u;
  const double g = weights_[0] * taps[0] + weights_[1] * taps[1] + weights_[2] * taps[2] + weights_[3] * taps[3];
  // Damping low-passes the regeneration signal, so high frequencies fade faster in the loop.
  ch.feedback = flush_f64(ch.feedback + (g - ch.feedback) * damping_);

  const auto v = static_cast<float>(g * trim_gain_);
  const auto mix = static_cast<float>(mix_);
  if (bass_coef_ != 0.0f) {
    // The wet-minus-dry difference is high-passed twice: the lows stay dry.
    float d = v - x;
    ch.bass1 = flush_f32(ch.bass1 + (d - ch.bass1) * bass_coef_);
    d -= ch.bass1;
    ch.bass2 = flush_f32(ch.bass2 + (d - ch.bass2) * bass_coef_);
    // Tested after both filters have run, so they stay current while the mix is 0.
    if (mix_ == 0.0) return x;
    return x + mix * (d - ch.bass2);
  }
  if (mix_ == 0.0) return x;
  return x * (1.0f - mix) + v * mix;
}

stereo::StereoFrame StereoPhaser::process(float left, float right, double bpm) {
  const double rate = stereo_phaser_rate_hz(params_[kSphRateHz], params_[kSphCycleBeats], bpm);
  // The coefficients use the phase from before this frame's advance.
  const double phi = phase_;
  advance_phase(phase_, rate / fs_);

  const float al = std::fabs(left);
  const float ar = std::fabs(right);
  const double level = std::isnan(al) ? ar : std::max(al, ar);
  // Compresses the level into a range below 1: 0.125 gives 0.5 and 1.0 gives about 0.89.
  const double lv = level / (0.125 + level);
  envelope_ = flush_f64(envelope_ + (lv - envelope_) * (envelope_ < lv ? attack_ : release_));

  if (countdown_ == 0) {
    update_coefficients(phi);
    countdown_ = interval_;
  }
  --countdown_;

  if (weights_[selected_] != 1.0) {
    for (std::size_t i = 0; i < 4; ++i) {
      // Each weight moves by the same fraction toward its target, so the four keep summing to 1
      // during the fade.
      weights_[i] += ((i == selected_ ? 1.0 : 0.0) - weights_[i]) * weight_coef_;
    }
    // The approach is exponential, so it is ended here; an exact 1.0 lets later frames skip the
    // fade.
    if (weights_[selected_] > 0.99999) {
      weights_.fill(0.0);
      weights_[selected_] = 1.0;
    }
  }

  return {process_channel(channels_[0], left), process_channel(channels_[1], right)};
}

}  // namespace fx_core::studio

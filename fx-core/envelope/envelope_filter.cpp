/*
 * Turns each input frame into a filter sweep: a cut-filtered copy of the input feeds one level
 * follower per channel, the level picks a cutoff between base_hz and top_hz, and the morph filter
 * step applies it to the uncut input. Parameters are kept raw in params, and costlier values are
 * derived from them at construction and again when they change. Mono frames can run the left
 * channel alone, and right_follows_left then obliges the next stereo frame to copy state across
 * first.
 */
#include "fx-core/envelope/envelope_filter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/fatal.hpp"
#include "fx-core/dsp_math.hpp"
#include "fx-core/envelope/defaults.hpp"
#include "fx-core/filters/morph_filter.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::envelope {
namespace fd = fft_core::design;
namespace dy = fx_core::dynamics;
namespace {

constexpr double kInvSqrt2 = 0.7071067811865476;

void set_protection(EnvelopeFilter& f) {
  for (auto& p : f.protection) fd::svf_set_cutoff_q(p, f.params[kEnvProtectionHz], kInvSqrt2);
}

void set_bounds(EnvelopeFilter& f) {
  const SweepBounds b = envelope_sweep_bounds(f.sample_rate_hz, f.params[kEnvBaseCutoffHz], f.params[kEnvSweepSpanOct]);
  f.base_hz = b.base_hz;
  f.top_hz = b.top_hz;
}

void set_sidechain(EnvelopeFilter& f, bool glide) {
  filters::cut_filter_pair_set(f.sidechain, glide, f.params[kEnvSidechainLowCutHz], f.params[kEnvSidechainHighCutHz]);
}

}  // namespace

std::array<double, kEnvelopeFilterParamCount> envelope_filter_defaults() {
  return table_defaults<kEnvelopeFilterParamCount>(graph::NodeCode::EnvelopeFilter);
}

SweepBounds envelope_sweep_bounds(double sample_rate_hz, double base_cutoff_hz, double sweep_span_oct) {
  const double m = 0.45 * sample_rate_hz;
  // Written as a negated comparison so that a NaN rate aborts too. Passing it also keeps the lower
  // limit of 20 at or below m, which std::clamp requires.
  if (!(m >= 20.0)) rk::fatal("envelope sweep bounds need 0.45 of the sample rate at 20 Hz or more");
  const double base = std::clamp(base_cutoff_hz, 20.0, m);
  const double top = base * std::exp2(sweep_span_oct);
  return {base, std::isnan(top) ? m : std::min(m, top)};
}

SweepBounds envelope_sweep_range(float sample_rate_hz, double base_cutoff_hz, double sweep_span_oct) {
  const double rate = stereo::processor_rate_hz(sample_rate_hz);
  const double base = std::isfinite(base_cutoff_hz) ? std::clamp(base_cutoff_hz, 45.0, 1800.0) : 115.0;
  const double span = std::isfinite(sweep_span_oct) ? std::clamp(sweep_span_oct, 0.0, 5.0) : 3.75;
  // The rate is at least 8000 Hz here, so the limit is at least 3600 Hz: the abort cannot happen
  // and a base of up to 1800 is not lowered.
  return envelope_sweep_bounds(rate, base, span);
}

EnvelopeFilter envelope_filter_new(std::span<const double> values, float sample_rate_hz) {
  if (values.size() < kEnvelopeFilterParamCount) rk::fatal("envelope filter needs all its parameter values");
  EnvelopeFilter f;
  std::copy_n(values.begin(), kEnvelopeFilterParamCount, f.params.begin());
  f.sample_rate_hz = stereo::processor_rate_hz(sample_rate_hz);
  const double rate = f.sample_rate_hz;
  for (auto& m : f.morph) m = fd::svf_new(f.sample_rate_hz);
  for (auto& p : f.protection) p = fd::svf_new(f.sample_rate_hz);
  set_protection(f);
  f.sidechain = filters::cut_filter_pair_new(rate);
  set_sidechain(f, false);
  set_bounds(f);
  // Peak decay with an 8 ms time constant: at 48 kHz that is 384 samples and a factor of about
  // 0.9974 per sample.
  f.follower.peak_decay = std::exp(-1.0 / (0.008 * rate));
  f.follower.attack_coef = stereo::time_coefficient_f32(f.params[kEnvAttackMs], rate);
  f.follower.release_coef = stereo::time_coefficient_f32(f.params[kEnvReleaseMs], rate);
  f.follower.mean_square_coef = stereo::time_coefficient_f32(f.params[kEnvRmsAverageMs], rate);
  f.wet_gain = db_to_gain_f64(f.params[kEnvWetTrimDb]);
  f.sensitivity_level = db_to_gain_f64(f.params[kEnvSensitivityDbfs]);
  f.direction = dy::smoother_new_ms(f.params[kEnvSweepDirection], 5.0, rate);
  f.listen = dy::smoother_new_ms(f.params[kEnvListen], 4.0, rate);
  return f;
}

void envelope_filter_apply_params(EnvelopeFilter& f, std::span<const double> values) {
  if (values.size() < kEnvelopeFilterParamCount) rk::fatal("envelope filter needs all its parameter values");
  if (std::equal(f.params.begin(), f.params.end(), values.begin())) return;
  // Compares against the old parameters, so the flags must be taken before the copy below
  // overwrites them.
  const auto changed = [&](std::size_t i) { return values[i] != f.params[i]; };
  const double rate = f.sample_rate_hz;
  const bool c_attack = changed(kEnvAttackMs), c_release = changed(kEnvReleaseMs), c_rms = changed(kEnvRmsAverageMs);
  const bool c_cuts = changed(kEnvSidechainLowCutHz) || changed(kEnvSidechainHighCutHz);
  const bool c_protection = changed(kEnvProtectionHz);
  const bool c_bounds = changed(kEnvBaseCutoffHz) || changed(kEnvSweepSpanOct);
  const bool c_sensitivity = changed(kEnvSensitivityDbfs), c_trim = changed(kEnvWetTrimDb);
  // Resonance, morph, dry/wet, shape, link and blend have no flag: frames read them straight from
  // params, so they take effect at once and without a glide.
  std::copy_n(values.begin(), kEnvelopeFilterParamCount, f.params.begin());

  if (c_attack) f.follower.attack_coef = stereo::time_coefficient_f32(f.params[kEnvAttackMs], rate);
  if (c_release) f.follower.release_coef = stereo::time_coefficient_f32(f.params[kEnvReleaseMs], rate);
  if (c_rms) f.follower.mean_square_coef = stereo::time_coefficient_f32(f.params[kEnvRmsAverageMs], rate);
  // A running sidechain glides to its new cuts; jumping would also clear its states in mid-signal.
  if (c_cuts) set_sidechain(f, f.processed);
  if (c_protection) set_protection(f);
  if (c_bounds) set_bounds(f);
  if (c_sensitivity) f.sensitivity_level = db_to_gain_f64(f.params[kEnvSensitivityDbfs]);
  if (c_trim) f.wet_gain = db_to_gain_f64(f.params[kEnvWetTrimDb]);
  if (std::isfinite(f.params[kEnvSweepDirection])) f.direction.target = f.params[kEnvSweepDirection];
  if (std::isfinite(f.params[kEnvListen])) f.listen.target = f.params[kEnvListen];
  if (!f.processed) {
    dy::smoother_jump(f.direction);
    dy::smoother_jump(f.listen);
  }
}

namespace {

// The sweep's cutoff for one channel's envelope `e`, with `e_max` the larger
// of both channels' and `d` the direction glide's value.
double sweep_cutoff(const EnvelopeFilter& f, double e, double e_max, double d) {
  const double link = f.params[kEnvStereoLink];
  const double shape = f.params[kEnvShape];
  const double ratio = f.top_hz / f.base_hz;
  const double linked = e + link * (e_max - e);
  // A soft saturation that approaches 1 however loud the input: an envelope equal to the
  // sensitivity level gives 0.5, three times it 0.75.
  const double n = linked / (f.sensitivity_level + linked);
  // Shape blends in the smoothstep curve, which keeps 0, 0.5 and 1 in place and steepens the
  // middle: at shape 1, 0.75 becomes 0.84375.
  const double shaped = n + shape * ((3.0 - 2.0 * n) * n * n - n);
  // Direction 0 sweeps up from the base and 1 mirrors it, down from the top. At 0.5 the envelope
  // cancels out and the exponent stays 0.5.
  const double exponent = shaped + d * (1.0 - 2.0 * shaped);
  // Equal exponent steps are equal musical intervals: 0.5 between 115 and 1547 Hz gives about 422
  // Hz, the geometric mean.
  return f.base_hz * std::pow(ratio, exponent);
}

// The morph filter's settings for this frame; steps the listen glide.
filters::MorphFilterParams morph_params(EnvelopeFilter& f) {
  filters::MorphFilterParams p;
  p.q = f.params[kEnvResonanceQ];
  p.morph = f.params[kEnvFilterMorph];
  p.gain = f.wet_gain;
  // Fades the protection term out below 20 Hz: 10 Hz gives 0.5 and 0 Hz removes it.
  p.amount = std::min(f.params[kEnvProtectionHz] / 20.0, 1.0);
  p.mix_a = f.params[kEnvDryWet];
  p.mix_b = dy::smoother_step(f.listen);
  return p;
}

// Compares bits because == would take 0.0 and -0.0 as equal, while the mono path promises
// bit-exact results.
bool same_bits(const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool channels_equal(const EnvelopeFilter& f) {
  return same_bits(f.followers[0], f.followers[1]) && same_bits(f.morph[0], f.morph[1]) &&
         same_bits(f.protection[0], f.protection[1]) &&
         same_bits(f.sidechain.low_cut.state[0], f.sidechain.low_cut.state[1]) &&
         same_bits(f.sidechain.high_cut.state[0], f.sidechain.high_cut.state[1]);
}

}  // namespace

stereo::StereoFrame envelope_filter_process(EnvelopeFilter& f, float left, float right) {
  // The sidechain is not copied because the mono path keeps both of its channel states equal
  // itself.
  if (f.right_follows_left) {
    f.followers[1] = f.followers[0];
    f.morph[1] = f.morph[0];
    f.protection[1] = f.protection[0];
    f.right_follows_left = false;
  }
  f.processed = true;
  // Non-finite samples count as silence so that they cannot reach a state.
  const std::array<double, 2> x = {std::isfinite(left) ? left : 0.0, std::isfinite(right) ? right : 0.0};
  std::array<double, 2> s = x;
  filters::cut_filter_pair_process_both(f.sidechain, s[0], s[1]);

  f.follower.blend = f.params[kEnvPeakRmsBlend];
  const std::array<double, 2> e = {dy::envelope_follow(f.followers[0], s[0], f.follower),
                                   dy::envelope_follow(f.followers[1], s[1], f.follower)};
  const double e_max = std::max(e[0], e[1]);
  // Stepped once a frame and shared by both channels; a step per channel would double the glide's
  // speed. The same holds for the listen glide in morph_params.
  const double d = dy::smoother_step(f.direction);
  std::array<double, 2> cutoff{};
  for (std::size_t c = 0; c < 2; ++c) {
    cutoff[c] = sweep_cutoff(f, e[c], e_max, d);
    f.cutoff_hz[c] = static_cast<float>(cutoff[c]);
  }
  const filters::MorphFilterParams p = morph_params(f);
  const float yl = filters::morph_filter_step(f.morph[0], f.protection[0], x[0], cutoff[0], s[0], p);
  const float yr = filters::morph_filter_step(f.morph[1], f.protection[1], x[1], cutoff[1], s[1], p);
  return {yl, yr};
}

float envelope_filter_process_mono(EnvelopeFilter& f, float input) {
  // Runs a full stereo frame and then compares the states, so the one-channel path starts with the
  // next frame at the earliest.
  if (!f.right_follows_left) {
    const float y = envelope_filter_process(f, input, input).left;
    f.right_follows_left = channels_equal(f);
    return y;
  }
  f.processed = true;
  const double x = std::isfinite(input) ? input : 0.0;
  double s = x;
  filters::cut_filter_pair_process_mono(f.sidechain, s);
  f.follower.blend = f.params[kEnvPeakRmsBlend];
  const double e = dy::envelope_follow(f.followers[0], s, f.follower);
  // Passing e as its own maximum makes the link term zero, as it is in a stereo frame with equal
  // channels.
  const double cutoff = sweep_cutoff(f, e, e, dy::smoother_step(f.direction));
  f.cutoff_hz = {static_cast<float>(cutoff), static_cast<float>(cutoff)};
  return filters::morph_filter_step(f.morph[0], f.protection[0], x, cutoff, s, morph_params(f));
}

// Parameters, coefficients and sweep bounds are kept, so frames can follow directly.
void envelope_filter_reset(EnvelopeFilter& f) {
  for (auto& m : f.morph) fd::svf_reset(m);
  for (auto& p : f.protection) fd::svf_reset(p);
  f.followers = {};
  filters::cut_filter_pair_snap(f.sidechain);
  dy::smoother_jump(f.direction);
  dy::smoother_jump(f.listen);
  f.cutoff_hz = {};
  f.processed = false;
  f.right_follows_left = false;
}

}  // namespace fx_core::envelope

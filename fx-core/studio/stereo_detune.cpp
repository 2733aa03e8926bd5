/*
 * Detunes two voices by sliding their read taps through a filtered input history, which shifts the
 * pitch by the speed of the slide. A tap that strays too far from its nominal delay is spliced
 * back to a spot where the waveform resembles the current one, with a short crossfade between old
 * and new tap. The voices are ducked on transients, panned and added to the dry signal. Input is
 * filtered and written only after both voices have read, and parameters must be set before a
 * reset, which takes the base delays from them.
 */
#include "fx-core/studio/stereo_detune.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/fatal.hpp"
#include "fx-core/history/fractional_reads.hpp"
#include "fx-core/studio/studio_math.hpp"

namespace fx_core::studio {

namespace {

namespace design = fft_core::design;

constexpr double kFilterQ = 0.7071067811865476;
constexpr double kHistoryMs = 147.0;
constexpr std::size_t kReferencePoints = 32;

// Equal-power gains of a pan position in -1..1.
void set_pan(DetuneVoice& v, double pan) {
  // The squared gains add up to 1, so centre gives about 0.707 on both sides. The clamp keeps both
  // roots real for positions out of range.
  const double p = std::clamp((pan + 1.0) * 0.5, 0.0, 1.0);
  v.pan_left = static_cast<float>(std::sqrt(1.0 - p));
  v.pan_right = static_cast<float>(std::sqrt(p));
}

}  // namespace

// Filled by position, so the span needs 17 entries and the struct's field order must match it.
StereoDetuneSettings stereo_detune_settings_from(std::span<const double> v) {
  return StereoDetuneSettings{v[0], v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7], v[8],
                              v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16]};
}

rk::expected<history::HistoryLayout, history::StorageError> stereo_detune_layout(float sample_rate_hz) {
  const double ms[2] = {kHistoryMs, kHistoryMs};
  return history::history_layout_from_ms(ms, stereo::processor_rate_hz(sample_rate_hz));
}

float DetuneVoiceReader::operator()(double delay) const {
  // The taps stay inside the sized history by construction; the clamp only
  // keeps a stray delay from reading outside it.
  const double d = std::clamp(delay, 1.0, static_cast<double>(own->length) - 2.0);
  const float y = history::history_read_cubic(*own, d);
  // Skips the second read when a voice uses only its own channel. A blend of 0.5 gives the average
  // of both.
  if (blend == 0.0f) return y;
  const float z = history::history_read_cubic(*other, d);
  return y + blend * (z - y);
}

// Finds the delay in lo..hi where the sound best continues what the tap at current is playing. It
// scores a coarse grid, refines around the winner and then interpolates between grid points,
// falling back to guess when nothing scores better.
double detune_splice_search(const DetuneVoiceReader& read, double current, double guess, double lo, double hi,
                            double sample_rate_hz) {
  // The 32 comparison points span 8 ms: 12 samples apart at 48000 Hz, reaching 372 samples further
  // back than the delay being tested.
  const double step = 0.008 * sample_rate_hz / static_cast<double>(kReferencePoints);
  std::array<double, kReferencePoints> reference{};
  double energy = 0.0;
  for (std::size_t i = 0; i < kReferencePoints; ++i) {
    reference[i] = read(current + static_cast<double>(i) * step);
    energy += reference[i] * reference[i];
  }
  // Near silence there is no waveform to match, and this also keeps the score's divisor above
  // zero.
  if (energy < 1e-8) return guess;

  const double span = hi - lo;
  auto score = [&](double d) {
    double cross = 0.0, own = 0.0;
    for (std::size_t i = 0; i < kReferencePoints; ++i) {
      const double y = read(d + static_cast<double>(i) * step);
      cross += reference[i] * y;
      own += y * y;
    }
    // The first term is 1 for an identical waveform and falls when shape or level differs. The
    // small penalty settles near ties in favour of delays close to guess.
    return 2.0 * cross / (own + energy) - 0.002 * std::fabs(d - guess) / span;
  };

  double best = guess;
  double best_score = score(guess);
  auto consider = [&](double d) {
    const double s = score(d);
    if (s > best_score) {
      best = d;
      best_score = s;
    }
  };
  for (int k = 0; k <= 48; ++k) consider(lo + static_cast<double>(k) * span / 48.0);
  // An eighth of the coarse step, so seven steps either way cover the gap up to the neighbouring
  // coarse points without scoring those again.
  const double h = span / 384.0;
  // A copy is needed because consider moves best while the fine loop is running.
  const double coarse = best;
  for (int j = -7; j <= 7; ++j) consider(std::clamp(coarse + static_cast<double>(j) * h, lo, hi));

  // Fits a parabola through the winner and its neighbours, which must both lie in range. Scores of
  // 0.90, 0.95 and 0.94 give q = -0.06 and a shift of a third of h towards the higher neighbour; a
  // flat or upward curve has no usable peak and is skipped.
  if (lo + h <= best && best <= hi - h) {
    const double minus = score(best - h);
    const double plus = score(best + h);
    const double q = minus - 2.0 * score(best) + plus;
    if (q < -1e-9) return best + h * std::clamp(0.5 * (minus - plus) / q, -0.5, 0.5);
  }
  return best;
}

StereoDetune::StereoDetune(const history::HistoryLayout& layout, const StereoDetuneSettings& settings,
                           float sample_rate_hz)
    : rate_(stereo::processor_rate_hz(sample_rate_hz)) {
  if (layout.lengths.size() != 2) rk::fatal("stereo detune needs a two-line layout");
  histories_ = {history::alloc_history(layout.lengths[0]), history::alloc_history(layout.lengths[1])};
  for (std::size_t ch = 0; ch < 2; ++ch) {
    highpass_[ch] = design::svf_new(rate_);
    lowpass_[ch] = design::svf_new(rate_);
  }
  input_coefficient_ = static_cast<float>(stereo::time_coefficient_f32(5.0, rate_));
  peak_decay_ = static_cast<float>(stereo::time_coefficient_f32(7.0, rate_));
  slow_coefficient_ = static_cast<float>(stereo::time_coefficient_f32(36.0, rate_));
  // NaN compares unequal to any setting, so the first set_params derives everything.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  applied_ = {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
  // 6 ms is 288 samples at 48000 Hz. At least 1, because the splice position is divided by it.
  const auto splice = static_cast<std::uint64_t>(std::max(1.0, std::round(0.006 * rate_)));
  for (auto& v : voices_) v.splice_length = splice;
  set_params(settings);
  reset();
}

void StereoDetune::set_params(const StereoDetuneSettings& s) {
  if (s == applied_) return;
  const StereoDetuneSettings& old = applied_;
  if (!(s.wet_low_cut_hz == old.wet_low_cut_hz) || !(s.wet_high_cut_hz == old.wet_high_cut_hz)) {
    low_cut_hz_ = s.wet_low_cut_hz;
    for (std::size_t ch = 0; ch < 2; ++ch) {
      // At 0 or below the high-pass is bypassed in process; clearing it here avoids stale state
      // when it is switched on again.
      if (low_cut_hz_ > 0.0) {
        design::svf_set_cutoff_q(highpass_[ch], low_cut_hz_, kFilterQ);
      } else {
        design::svf_reset(highpass_[ch]);
      }
      design::svf_set_cutoff_q(lowpass_[ch], s.wet_high_cut_hz, kFilterQ);
    }
  }
  // There are 1200 cents to an octave, so +10 cents is a ratio of about 1.0058.
  if (!(s.voice_a_cents == old.voice_a_cents)) voices_[0].ratio = std::exp2(s.voice_a_cents / 1200.0);
  if (!(s.voice_b_cents == old.voice_b_cents)) voices_[1].ratio = std::exp2(s.voice_b_cents / 1200.0);
  if (!(s.voice_a_pan == old.voice_a_pan)) set_pan(voices_[0], s.voice_a_pan);
  if (!(s.voice_b_pan == old.voice_b_pan)) set_pan(voices_[1], s.voice_b_pan);
  if (!(s.transient_recovery_ms == old.transient_recovery_ms)) {
    recovery_ = static_cast<float>(stereo::time_coefficient_f32(s.transient_recovery_ms, rate_));
  }
  // Stored last since old refers to it. Delays are not converted here: process notices a new one
  // by comparing it with the voice's base delay.
  applied_ = s;
}

void StereoDetune::reset() {
  const double delay_ms[2] = {applied_.voice_a_delay_ms, applied_.voice_b_delay_ms};
  for (std::size_t v = 0; v < 2; ++v) {
    auto& voice = voices_[v];
    voice.splicing = false;
    voice.splice_position = 0;
    voice.base_delay = delay_ms[v] * rate_ / 1000.0;
    voice.offset = 0.0;
    voice.old_delay = voice.base_delay;
    // Different starting phases keep the two drifts from moving together after a reset.
    voice.drift_phase = v == 0 ? 0.0 : 0.37;
    voice.peak = voice.slow = voice.hold = 0.0f;
  }
  voice_input_ = static_cast<float>(applied_.voice_input);
  for (auto& h : histories_) history::history_clear(h);
  for (std::size_t ch = 0; ch < 2; ++ch) {
    design::svf_reset(highpass_[ch]);
    design::svf_reset(lowpass_[ch]);
  }
}

DetuneVoiceReader StereoDetune::reader(std::size_t v, float blend) const {
  return DetuneVoiceReader{&histories_[v], &histories_[1 - v], blend};
}

stereo::StereoFrame StereoDetune::process(float left, float right) {
  const StereoDetuneSettings& s = applied_;
  const auto input_target = static_cast<float>(s.voice_input);
  voice_input_ += (input_target - voice_input_) * input_coefficient_;
  // Landing exactly on the target lets a voice input of 0 reach a blend of exactly 0 and so the
  // single-read path.
  if (std::fabs(input_target - voice_input_) <= 1e-6f) voice_input_ = input_target;
  const float blend = 0.5f * voice_input_;
  // Even at full protection a voice keeps 0.22 of its level.
  const auto protection = static_cast<float>(0.78 * s.transient_protection);
  const double rate = rate_;
  const double max_excursion = 0.013 * rate;

  const double delay_ms[2] = {s.voice_a_delay_ms, s.voice_b_delay_ms};
  const double level[2] = {s.voice_a_level, s.voice_b_level};
  // The irrational ratio between the drift rates keeps the voices from settling into a shared
  // cycle.
  const double rate_multiple[2] = {1.0, std::numbers::sqrt2};
  double wet_left = 0.0, wet_right = 0.0;

  for (std::size_t v = 0; v < 2; ++v) {
    DetuneVoice& voice = voices_[v];
    const DetuneVoiceReader read = reader(v, blend);

    // Drift and the tap's speed change per sample.
    const double phi = voice.drift_phase;
    advance_phase(voice.drift_phase, rate_multiple[v] * s.drift_rate_hz / rate);
    double r;
    bool fixed = false;
    if (s.drift_depth_cents != 0.0) {
      // r is the change in delay per sample. A ratio above 1 makes it negative, so the tap moves
      // towards newer sound and the pitch rises.
      r = 1.0 - voice.ratio * std::exp2(std::sin(2.0 * std::numbers::pi * phi) * s.drift_depth_cents / 1200.0);
    } else {
      r = 1.0 - voice.ratio;
      fixed = std::fabs(r) < 1e-8;
    }

    const double target = delay_ms[v] * rate * 0.001;
    double current = voice.base_delay + voice.offset;
    // A running splice finishes first; a delay changed meanwhile is picked up by the comparison
    // below once it ends.
    if (!voice.splicing) {
      bool start = false;
      double new_offset = 0.0;
      // Covers a changed delay setting, and a voice without detune or drift that still sits off
      // its nominal delay and would otherwise stay there.
      if (target != voice.base_delay || (fixed && std::fabs(voice.offset) > 0.01)) {
        start = true;
      } else {
        const double limit = std::min(max_excursion, 0.58 * voice.base_delay);
        // The sign test lets a tap past the limit carry on if it is already heading back, for
        // instance after the drift reverses.
        if (std::fabs(voice.offset) >= limit && r * voice.offset > 0.0) {
          // The new tap lands mostly on the opposite side to gain the longest run. With a target
          // of 960 samples and a limit of 556.8 reached at a negative offset, the search covers
          // 765.1 to 1516.8 around a guess of 1321.9. The bounds swap with the sign of jump, hence
          // the min and max.
          const double jump = std::copysign(limit, voice.offset);
          const double a = target - jump, b = target + 0.35 * jump;
          const double found =
              detune_splice_search(read, current, target - 0.65 * jump, std::min(a, b), std::max(a, b), rate);
          new_offset = found - target;
          start = true;
        }
      }
      if (start) {
        voice.splicing = true;
        voice.old_delay = current;
        voice.splice_position = 0;
        voice.base_delay = target;
        voice.offset = new_offset;
        current = voice.base_delay + voice.offset;
      }
    }

    float y = read(current);
    // Both taps move by the same r during a splice, so old and new sound keep the same pitch.
    if (!fixed) voice.offset += r;
    if (voice.splicing) {
      const float y_old = read(voice.old_delay);
      if (!fixed) voice.old_delay += r;
      // Smoothstep weight of the new tap: 0 on the first frame, 0.156 at t = 0.25, with level
      // slopes at both ends.
      const double t = static_cast<double>(voice.splice_position) / static_cast<double>(voice.splice_length);
      if (++voice.splice_position >= voice.splice_length) voice.splicing = false;
      y = static_cast<float>(y_old + (y - y_old) * (3.0 - 2.0 * t) * t * t);
    }

    // Transient duck.
    voice.peak = flush_f32(std::max(std::fabs(y), (1.0f - peak_decay_) * voice.peak));
    voice.slow = flush_f32(voice.slow + (voice.peak - voice.slow) * slow_coefficient_);
    // Positive only when the fast peak exceeds 1.36 times its slow average, so steady sound gives
    // 0. A peak of 0.5 over an average of 0.1 gives about 0.71. The added 0.012 avoids dividing by
    // zero and weakens the response to very quiet sound.
    const float tau = std::clamp((voice.peak - 1.36f * voice.slow) / (voice.peak + 0.012f), 0.0f, 1.0f);
    // Rises at once with an attack and then decays at the recovery rate.
    voice.hold = std::max(tau, (1.0f - recovery_) * voice.hold);
    if (voice.hold < 1e-8f) voice.hold = 0.0f;

    const double g = (1.0f - voice.hold * protection) * y * (level[v] * s.wet_level);
    wet_left += g * voice.pan_left;
    wet_right += g * voice.pan_right;
  }

  // The voices read the pre-filtered input one frame late.
  const float in[2] = {left, right};
  for (std::size_t ch = 0; ch < 2; ++ch) {
    double x = in[ch];
    // Uses the same condition as set_params, so the filter steps only while it holds a cutoff.
    if (low_cut_hz_ > 0.0) {
      x = design::svf_step(highpass_[ch], x).high;
      design::svf_flush_subnormal(highpass_[ch]);
    }
    x = design::svf_step(lowpass_[ch], x).low;
    design::svf_flush_subnormal(lowpass_[ch]);
    history::history_write(histories_[ch], flush_f32(static_cast<float>(x)));
  }

  // With unity dry level and a silent wet sum the input is returned unchanged.
  if (s.dry_level == 1.0 && wet_left == 0.0 && wet_right == 0.0) return {left, right};
  return {static_cast<float>(left * s.dry_level + wet_left), static_cast<float>(right * s.dry_level + wet_right)};
}

}  // namespace fx_core::studio

/*
 * Produces a stereo chorus with up to four voices per channel, swept by one shared LFO plus a slow
 * drift. Setters turn their input into targets in samples, cycles and gains, and process moves one
 * smoothing step towards them per frame. Base delay and tap spread change through a crossfade
 * between two read positions instead. Each frame reads both rings, writes the input, passes the
 * wet pair through the wet stage and mixes. Until started_ is set, new targets take effect at
 * once.
 */
#include "fx-core/modulation/stereo_chorus.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "base/fatal.hpp"
#include "fx-core/dsp_math.hpp"

namespace fx_core::modulation {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::array<double, 4> kVoicePhase = {0.0, 0.5, 0.25, 0.75};
// Scales the tap spread: with 18 ms, the voices sit 0, 18, 6 and 12 ms beyond the base delay.
constexpr std::array<double, 4> kVoiceTap = {0.0, 1.0, 1.0 / 3.0, 2.0 / 3.0};

double sane(double v, double lo, double hi, double fallback) {
  return std::clamp(std::isfinite(v) ? v : fallback, lo, hi);
}

// One step; gains snap to 0 once within 1e-9 of a target of 0.
double step_to_zero(dynamics::Smoother& s) {
  const double v = dynamics::smoother_step(s);
  if (s.target == 0.0 && std::fabs(v) < 1e-9) s.current = 0.0;
  return s.current;
}

double advance_cycles(double& phase, double step) {
  const double before = phase;
  phase += step;
  // One subtraction is enough to stay in [0, 1) as long as the step is at most 1.
  if (phase >= 1.0) phase -= 1.0;
  return before;
}

}  // namespace

StereoChorusSettings sanitize_stereo_chorus_settings(const StereoChorusSettings& s) {
  const StereoChorusSettings d;
  StereoChorusSettings o;
  o.rate_hz = sane(s.rate_hz, 0.02, 12.0, d.rate_hz);
  o.cycle_beats = sane(s.cycle_beats, 0.0, 16.0, d.cycle_beats);
  o.base_delay_ms = sane(s.base_delay_ms, 2.0, 48.0, d.base_delay_ms);
  o.excursion_ms = sane(s.excursion_ms, 0.0, 12.0, d.excursion_ms);
  o.tap_spread_ms = sane(s.tap_spread_ms, 0.0, 18.0, d.tap_spread_ms);
  o.phase_spread = sane(s.phase_spread, 0.0, 1.0, d.phase_spread);
  o.right_phase_deg = sane(s.right_phase_deg, 0.0, 180.0, d.right_phase_deg);
  o.sine_triangle = sane(s.sine_triangle, 0.0, 1.0, d.sine_triangle);
  o.drift = sane(s.drift, 0.0, 1.0, d.drift);
  o.wet_low_cut_hz = sane(s.wet_low_cut_hz, 0.0, 2400.0, d.wet_low_cut_hz);
  o.wet_high_cut_hz = sane(s.wet_high_cut_hz, 0.0, 20000.0, d.wet_high_cut_hz);
  o.width = sane(s.width, 0.0, 2.0, d.width);
  o.wet_gain_db = sane(s.wet_gain_db, -18.0, 12.0, d.wet_gain_db);
  o.mix = sane(s.mix, 0.0, 1.0, d.mix);
  o.voices = std::clamp<std::uint8_t>(s.voices, 1, 4);
  return o;
}

rk::expected<history::HistoryLayout, history::StorageError> stereo_chorus_layout(double sample_rate) {
  // Sum of the upper limits for base delay, tap spread and excursion, so raising one of those
  // clamps means raising this too. 78 ms is 3744 samples at 48000 Hz.
  const double ms[] = {48.0 + 18.0 + 12.0, 48.0 + 18.0 + 12.0};
  return history::history_layout_from_ms(ms, processor_rate_hz_f64(sample_rate));
}

StereoChorus stereo_chorus_new(double sample_rate, const StereoChorusSettings& settings) {
  auto layout = stereo_chorus_layout(sample_rate);
  if (!layout) rk::fatal("bounded chorus storage");
  return StereoChorus(*layout, settings);
}

StereoChorus::StereoChorus(const history::HistoryLayout& layout, const StereoChorusSettings& settings)
    : left_(history::alloc_history(layout.lengths.at(0))),
      right_(history::alloc_history(layout.lengths.at(1))),
      fs_(layout.sample_rate),
      settings_(sanitize_stereo_chorus_settings(settings)),
      wet_(delay::wet_stage_new(layout.sample_rate)) {
  const double c = 1.0 - std::exp(-1.0 / (std::max(fs_, 1.0) * 0.018));
  for (dynamics::Smoother* s : {&rate_, &excursion_, &spread_, &right_phase_, &blend_, &drift_, &mix_, &wet_gain_})
    s->coefficient = c;
  for (auto& g : voice_gain_) g.coefficient = c;
  // Must precede update_derived, whose snap copies this length into the counter to mark the fade
  // as finished. It is 1152 frames at 48000 Hz.
  crossfade_.length = static_cast<std::uint64_t>(std::round(0.024 * fs_));
  update_derived();
}

void StereoChorus::update_rate() {
  // A cycle of 4 beats at 120 BPM gives 120 / 240 = 0.5 Hz; a cycle of 0 beats selects the free
  // rate.
  const double hz =
      settings_.cycle_beats > 0.0 ? std::clamp(tempo_ / (settings_.cycle_beats * 60.0), 0.02, 12.0) : settings_.rate_hz;
  rate_.target = hz / fs_;
  if (!started_) rate_.current = rate_.target;
}

void StereoChorus::update_derived() {
  const double per_ms = fs_ / 1000.0;
  update_rate();
  target_pair_ = {settings_.base_delay_ms * per_ms, settings_.tap_spread_ms * per_ms};
  excursion_.target = settings_.excursion_ms * per_ms;
  spread_.target = settings_.phase_spread;
  right_phase_.target = settings_.right_phase_deg / 360.0;
  blend_.target = settings_.sine_triangle;
  drift_.target = settings_.drift * 0.055;
  for (std::size_t k = 0; k < 4; ++k) voice_gain_[k].target = settings_.voices > k ? 1.0 : 0.0;
  mix_.target = settings_.mix;
  wet_gain_.target = db_to_gain_mul_f64(settings_.wet_gain_db);
  delay::wet_stage_set(wet_, settings_.wet_low_cut_hz, settings_.wet_high_cut_hz, settings_.width);
  if (!started_) {
    for (dynamics::Smoother* s : {&excursion_, &spread_, &right_phase_, &blend_, &drift_, &mix_, &wet_gain_})
      s->current = s->target;
    for (auto& g : voice_gain_) g.current = g.target;
    crossfade_.snap(target_pair_);
  }
}

void StereoChorus::set_params(const StereoChorusSettings& settings) {
  const StereoChorusSettings s = sanitize_stereo_chorus_settings(settings);
  // Compared after sanitising, so different out-of-range inputs that clamp to the same values
  // change nothing.
  if (s == settings_) return;
  settings_ = s;
  update_derived();
}

void StereoChorus::set_tempo(double bpm) {
  if (!std::isfinite(bpm) || !(bpm > 0.0) || bpm == tempo_) return;
  tempo_ = bpm;
  update_rate();
}

void StereoChorus::reset() {
  history::history_clear(left_);
  history::history_clear(right_);
  lfo_phase_ = 0.0;
  drift_phase_ = 0.0;
  // Cleared before update_derived so that the smoothers and the crossfade snap to their targets.
  started_ = false;
  delay::wet_stage_reset(wet_);
  update_derived();
}

double StereoChorus::wet_read(const history::HistoryBuffer& line, const BaseSpread& at, double tap,
                              double shape) const {
  // In samples: base 480, spread 240, tap 1/3, shape 0.5 and excursion 96 read at 480 + 80 + 48 =
  // 608. Shape stays within 0..1, so the sweep only lengthens the delay.
  return history::history_read_cubic(line, at.spread * tap + at.base + shape * excursion_.current);
}

stereo::StereoFrame StereoChorus::process(bool active, float in_l, float in_r) {
  started_ = true;
  const double phi = advance_cycles(lfo_phase_, dynamics::smoother_step(rate_));
  const double delta = advance_cycles(drift_phase_, 0.17 / fs_);

  dynamics::smoother_step(excursion_);
  const double spread = dynamics::smoother_step(spread_);
  const double right_turns = dynamics::smoother_step(right_phase_);
  const double blend = dynamics::smoother_step(blend_);
  const double drift = dynamics::smoother_step(drift_);
  double gains[4];
  for (std::size_t v = 0; v < 4; ++v) gains[v] = step_to_zero(voice_gain_[v]);
  const double dry_wet = step_to_zero(mix_);
  const double wet_gain = step_to_zero(wet_gain_);
  const double mix = active ? dry_wet : 0.0;

  // Repeated each frame because a request is dropped while a fade runs; the latest pair is picked
  // up once it ends.
  crossfade_.request(target_pair_);
  const float w = crossfade_.step_weight();
  const bool fading = w != 1.0f;

  double wet_l = 0.0, wet_r = 0.0;
  if (mix != 0.0) {
    const double s = std::sin(kTwoPi * delta), c = std::cos(kTwoPi * delta);
    const double drift_offset[4] = {s, c, -s, -c};
    // At least 1, since voice 0 is never turned off, so the divisions below are defined. Gains of
    // 1 and 0.5 weigh the voices 2/3 and 1/3, so the weights still sum to 1 during voice fades.
    const double total = gains[0] + gains[1] + gains[2] + gains[3];
    const auto shape = [blend](double p) {
      const double sine = 0.5 + 0.5 * std::sin(kTwoPi * p);
      const double q = p + 0.25;
      // In step with the sine: both are 0.5 at p = 0, 1 at 0.25 and 0 at 0.75, so blending changes
      // the shape and not the timing.
      const double triangle = 2.0 * std::fabs(q - std::round(q));
      return sine + (triangle - sine) * blend;
    };
    for (std::size_t v = 0; v < 4; ++v) {
      if (gains[v] == 0.0) continue;
      const double p = phi + kVoicePhase[v] * spread + drift_offset[v] * drift;
      const double shape_l = shape(p), shape_r = shape(p + right_turns);
      double l = wet_read(left_, crossfade_.current, kVoiceTap[v], shape_l);
      double r = wet_read(right_, crossfade_.current, kVoiceTap[v], shape_r);
      if (fading) {
        const double old_l = wet_read(left_, crossfade_.previous, kVoiceTap[v], shape_l);
        const double old_r = wet_read(right_, crossfade_.previous, kVoiceTap[v], shape_r);
        l = old_l + (l - old_l) * w;
        r = old_r + (r - old_r) * w;
      }
      wet_l += l * gains[v] / total;
      wet_r += r * gains[v] / total;
    }
  }

  // Written after the reads, as the delay convention requires, and also when inactive, so the
  // rings hold recent input on return.
  history::history_write(left_, flush_f32(in_l));
  history::history_write(right_, flush_f32(in_r));

  // Fed zeros at mix 0, so the stage keeps being stepped.
  const auto [out_l, out_r] = delay::wet_stage_process(wet_, wet_l, wet_r);
  if (mix == 0.0) return {in_l, in_r};
  const double gained_l = out_l * wet_gain, gained_r = out_r * wet_gain;
  if (mix == 1.0) return {static_cast<float>(gained_l), static_cast<float>(gained_r)};
  return {static_cast<float>(in_l + (gained_l - in_l) * mix), static_cast<float>(in_r + (gained_r - in_r) * mix)};
}

}  // namespace fx_core::modulation

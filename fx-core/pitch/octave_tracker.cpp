/*
 * Turns each input frame into dry signal plus up to three synthesised voices whose pitch comes
 * from the octave detector. A detection must pass the level, confidence and range tests before it
 * reaches the hold, and the held frequency then drives a glide, an amplitude envelope and one
 * shared phase. Stereo and mono processing share a single frame routine and differ only in the
 * detector step they pass in. Parameters must be applied before processing, because they supply
 * the coefficients that the routine reads.
 */
#include "fx-core/pitch/octave_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "base/fatal.hpp"
#include "fx-core/dsp_math.hpp"
#include "fx-core/envelope/defaults.hpp"

namespace fx_core::pitch {
namespace {

// The tolerance is relative to the larger value: 100 and 104 agree, 100 and 105 do not (5 against
// 4.725). A held value of 0 matches no positive frequency.
bool near_note(double a, double b) { return std::fabs(a - b) < 0.045 * std::max(a, b); }

}  // namespace

void octave_hold_accept(OctaveHold& h, double f, double clarity) {
  // With 100 Hz held, a first 150 leaves the hold at 100 and is only remembered; a following 151
  // agrees with it and becomes the held note.
  if (near_note(h.held_hz, f) || (h.had_pitch && near_note(h.previous_hz, f))) {
    h.held_hz = static_cast<float>(f);
    h.held_clarity = static_cast<float>(clarity);
  }
  h.had_pitch = true;
  h.previous_hz = f;
  h.previous_clarity = clarity;
}

void octave_hold_drop(OctaveHold& h) {
  // previous_hz may stay stale, since it is compared only while had_pitch is set.
  h.had_pitch = false;
  h.held_hz = 0.0f;
  h.held_clarity = 0.0f;
}

std::array<double, kOctaveParamCount> octave_defaults() {
  return envelope::table_defaults<kOctaveParamCount>(graph::NodeCode::Octave);
}

double octave_voice_wave(double t, double fv_hz, double sample_rate_hz, double colour) {
  const double s = std::sin(2.0 * std::numbers::pi * t);
  const double s2 = s * s;
  // The multiple-angle identities give both harmonics from one sine call.
  const double sin3 = (3.0 - 4.0 * s2) * s;
  const double sin5 = (16.0 * s2 * s2 - 20.0 * s2 + 5.0) * s;
  // At 48000 Hz the fifth harmonic is at full strength up to a voice frequency of 3840 Hz and gone
  // from 4416 Hz.
  const double fade = std::clamp((0.46 - 5.0 * fv_hz / sample_rate_hz) / 0.06, 0.0, 1.0);
  return s + colour * (sin3 / 4.0 + 0.1 * fade * sin5);
}

OctaveTracker octave_new(std::span<const double> values, float sample_rate_hz) {
  OctaveTracker t;
  t.sample_rate_hz = stereo::processor_rate_hz(sample_rate_hz);
  t.detector = octave_detector_new(t.sample_rate_hz);
  t.level_coef = time_coefficient(22.0, t.sample_rate_hz);
  // NaN equals nothing, so the first octave_set_params derives every coefficient. The sample rate
  // must already be set by then.
  t.params.fill(std::numeric_limits<double>::quiet_NaN());
  octave_set_params(t, values);
  return t;
}

void octave_set_params(OctaveTracker& t, std::span<const double> values) {
  if (values.size() < kOctaveParamCount) rk::fatal("octave tracker needs all its parameter values");
  if (std::equal(t.params.begin(), t.params.end(), values.begin())) return;
  const auto changed = [&](std::size_t i) { return !(values[i] == t.params[i]); };
  const double rate = t.sample_rate_hz;
  if (changed(kOctSubsonicCutHz)) {
    const double cut = values[kOctSubsonicCutHz];
    t.subsonic_coef =
        cut == 0.0 ? 0.0f : static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 0.644 * cut / rate));
  }
  if (changed(kOctVoiceCutoffHz)) {
    // Solves for the one-pole coefficient that puts the 3 dB point at the cutoff. At the 0.45
    // limit q is about 1.951 and the coefficient about 0.825.
    const double sn = std::sin(std::numbers::pi * std::min(values[kOctVoiceCutoffHz], 0.45 * rate) / rate);
    const double q = 2.0 * sn * sn;
    t.voice_lowpass_coef = static_cast<float>(std::sqrt((2.0 + q) * q) - q);
  }
  if (changed(kOctNoteFloorDbfs)) t.gate = db_to_gain_f64(values[kOctNoteFloorDbfs]);
  if (changed(kOctAttackMs)) t.attack_coef = stereo::time_coefficient_f32(values[kOctAttackMs], rate);
  if (changed(kOctReleaseMs)) t.release_coef = stereo::time_coefficient_f32(values[kOctReleaseMs], rate);
  if (changed(kOctGlideMs)) {
    // A coefficient of 1 reaches the held pitch in one sample.
    t.glide_coef = values[kOctGlideMs] == 0.0 ? 1.0 : stereo::time_coefficient_f32(values[kOctGlideMs], rate);
  }
  std::copy_n(values.begin(), kOctaveParamCount, t.params.begin());
}

namespace {

// One frame of finite samples; `detect(high)` runs the detector's step on
// the frame with the tracking ceiling `high`.
template <class Detect>
stereo::StereoFrame octave_frame(OctaveTracker& t, float l, float r, Detect&& detect) {
  const double ld = l, rd = r;
  // Tracks the mean square of the louder channel; level() scales its root by sqrt 2, so a steady
  // sine reads as roughly its peak.
  t.level_env += t.level_coef * (std::max(ld * ld, rd * rd) - t.level_env);
  if (t.level_env < 1e-20) t.level_env = 0.0;
  // Only a pitch detected or a note held reads the level.
  const auto level = [&t] { return std::sqrt(t.level_env) * std::numbers::sqrt2; };

  const auto& p = t.params;
  const double high = p[kOctTrackingHighHz];
  const OctaveDetection det = detect(high);
  // Between analyses the held note carries on; only an analysis can drop it.
  bool follow = det.kind == DetectionKind::NoAnalysis;
  if (det.kind == DetectionKind::Pitch) {
    // Keeps at least a semitone of range: high 100 and low 120 give a floor of about 94.4 Hz.
    const double floor_hz = std::min(high / 1.059463094359, p[kOctTrackingLowHz]);
    follow = level() >= t.gate && det.clarity >= p[kOctLockConfidence] && det.frequency_hz <= high &&
             det.frequency_hz >= floor_hz;
    if (follow) octave_hold_accept(t.hold, det.frequency_hz, det.clarity);
  }
  double target = 0.0;
  if (!follow) {
    octave_hold_drop(t.hold);
  } else if (t.hold.held_hz > 0.0f) {
    const double held = t.hold.held_hz;
    // From silence the note starts at its own pitch; otherwise it glides from the last one.
    // smoothed_hz survives a drop, so the release tail keeps its pitch.
    const double start = t.amp == 0.0 ? held : t.smoothed_hz;
    t.smoothed_hz = start + t.glide_coef * (held - start);
    const double held_level = level();
    target = held_level >= t.gate ? held_level : 0.0;
  }

  t.amp += (target - t.amp) * (target > t.amp ? t.attack_coef : t.release_coef);
  // Reaching exact zero ends the tail, which skips the voices and lets the next note start without
  // a glide.
  if (target == 0.0 && t.amp < 1e-7) t.amp = 0.0;

  const double phase = t.phase;
  t.phase += t.smoothed_hz / (4.0 * t.sample_rate_hz);
  if (t.phase >= 1.0) t.phase -= 1.0;
  struct Voice {
    double level;
    double phase_multiple;
    double freq_multiple;
    double colour;
  };
  // The phase multiples are whole numbers, so the wrap at 1 causes no jump. A tracked 100 Hz runs
  // the phase at 25 Hz and the voices at 50, 25 and 200 Hz.
  const Voice voices[3] = {{p[kOctDownOne], 2.0, 0.5, p[kOctSubColor]},
                           {p[kOctDownTwo], 1.0, 0.25, p[kOctSubColor]},
                           {p[kOctUpOne], 8.0, 2.0, p[kOctUpperColor]}};
  std::array<float, 3> v{};
  for (std::size_t k = 0; k < 3; ++k) {
    const Voice& vc = voices[k];
    if (vc.level == 0.0 || t.amp == 0.0) continue;
    v[k] = static_cast<float>(
        vc.level * t.amp *
        octave_voice_wave(phase * vc.phase_multiple, vc.freq_multiple * t.smoothed_hz, t.sample_rate_hz, vc.colour));
  }

  // Only the two lower voices pass the subsonic high-pass; the upper one joins at the low-pass.
  float sub = v[0] + v[1];
  const float k = t.subsonic_coef;
  if (k != 0.0f) {
    t.subsonic_1 = flush_below_normal(t.subsonic_1 + k * (sub - t.subsonic_1));
    sub -= t.subsonic_1;
    t.subsonic_2 = flush_below_normal(t.subsonic_2 + k * (sub - t.subsonic_2));
    sub -= t.subsonic_2;
  } else {
    t.subsonic_1 = 0.0f;
    t.subsonic_2 = 0.0f;
  }
  t.voice_lowpass = flush_below_normal(t.voice_lowpass + t.voice_lowpass_coef * (v[2] + sub - t.voice_lowpass));
  const float y = t.voice_lowpass;

  const double dry = p[kOctDryLevel];
  if (dry == 1.0 && y == 0.0f) return {l, r};
  return {static_cast<float>(l * dry) + y, static_cast<float>(r * dry) + y};
}

}  // namespace

stereo::StereoFrame octave_process(OctaveTracker& t, float left, float right) {
  // A NaN let through would stay in the recursive level envelope.
  const float l = std::isfinite(left) ? left : 0.0f;
  const float r = std::isfinite(right) ? right : 0.0f;
  return octave_frame(t, l, r, [&](double high) { return octave_detector_step(t.detector, l, r, high); });
}

float octave_process_mono(OctaveTracker& t, float x) {
  const float l = std::isfinite(x) ? x : 0.0f;
  return octave_frame(t, l, l, [&](double high) { return octave_detector_step_mono(t.detector, l, high); }).left;
}

void octave_reset(OctaveTracker& t) {
  octave_detector_reset(t.detector);
  t.hold = OctaveHold{};
  t.level_env = 0.0;
  t.smoothed_hz = 0.0;
  t.amp = 0.0;
  t.phase = 0.0;
  t.subsonic_1 = 0.0f;
  t.subsonic_2 = 0.0f;
  t.voice_lowpass = 0.0f;
}

}  // namespace fx_core::pitch

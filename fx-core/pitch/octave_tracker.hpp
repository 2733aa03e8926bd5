#pragma once
// Monophonic octave generator for bass: tracks the pitch of the incoming
// note, holds it only after a confident and stable detection, and
// synthesises three voices from it (one octave down, two octaves down, one
// octave up) with a little added third and fifth harmonic, shaped by an
// amplitude envelope that follows the input level. The voices are filtered
// and added to the dry stereo signal.
//
// Built once for a sample rate (the record holds no heap memory); setting
// parameters, processing and reset never allocate, lock or block.
#include <array>
#include <cstddef>
#include <span>

#include "fx-core/pitch/octave_detector.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::pitch {

// Parameter positions, in the order of the graph descriptor table.
enum OctaveParam : std::size_t {
  kOctDryLevel = 0,
  kOctDownOne = 1,
  kOctDownTwo = 2,
  kOctUpOne = 3,
  kOctSubColor = 4,
  kOctUpperColor = 5,
  kOctSubsonicCutHz = 6,
  kOctVoiceCutoffHz = 7,
  kOctTrackingLowHz = 8,
  kOctTrackingHighHz = 9,
  kOctLockConfidence = 10,
  kOctNoteFloorDbfs = 11,
  kOctAttackMs = 12,
  kOctReleaseMs = 13,
  kOctGlideMs = 14,
  kOctaveParamCount = 15,
};

// The note-holding rule: a new note, or a jump of more than 4.5 %, needs two
// consecutive agreeing analyses.
struct OctaveHold {
  bool had_pitch = false;  // the last analysis had an accepted pitch
  double previous_hz = 0.0;
  double previous_clarity = 0.0;
  float held_hz = 0.0f;  // 0 when no note is held
  float held_clarity = 0.0f;
};

// Takes one accepted detection.
void octave_hold_accept(OctaveHold& hold, double frequency_hz, double clarity);
// A refused detection or an analysis without pitch drops the note.
void octave_hold_drop(OctaveHold& hold);

struct OctaveTracker {
  OctaveDetector detector;
  OctaveHold hold;                                 // held_hz / held_clarity are the telemetry values
  std::array<double, kOctaveParamCount> params{};  // NaN until applied
  float sample_rate_hz = 48000.0f;
  double level_coef = 0.0;  // 22 ms level envelope
  double gate = 0.0;        // linear note floor
  double attack_coef = 1.0;
  double release_coef = 1.0;
  double glide_coef = 1.0;
  float subsonic_coef = 0.0f;
  float voice_lowpass_coef = 1.0f;
  double level_env = 0.0;
  double smoothed_hz = 0.0;
  double amp = 0.0;
  double phase = 0.0;  // [0, 1), at a quarter of the tracked frequency
  float subsonic_1 = 0.0f;
  float subsonic_2 = 0.0f;
  float voice_lowpass = 0.0f;
};

// The defaults of the graph descriptor table, in parameter order.
std::array<double, kOctaveParamCount> octave_defaults();

// `values` holds at least 15 entries (fewer is a programming error). The rate
// is clamped to 8000..384000 Hz (48000 when not finite).
OctaveTracker octave_new(std::span<const double> values, float sample_rate_hz);

// Cheap when nothing changed; derives only the coefficients whose values
// changed.
void octave_set_params(OctaveTracker& t, std::span<const double> values);

stereo::StereoFrame octave_process(OctaveTracker& t, float left, float right);

// The frame (x, x): the left output of octave_process and its state, bit
// for bit, with the detector filtering one channel where it can.
float octave_process_mono(OctaveTracker& t, float x);

// Clears the detector, the held note and all signal state; parameters and
// coefficients stay.
void octave_reset(OctaveTracker& t);

// One voice's waveform at phase t (cycles): a sine plus `colour` times a
// third harmonic and a fifth that fades out as the voice frequency `fv_hz`
// nears 0.46 of the rate.
double octave_voice_wave(double t, double fv_hz, double sample_rate_hz, double colour);

}  // namespace fx_core::pitch

#pragma once
// The output peak guard: a per-frame sample-ceiling limiter with instant
// attack, optional hold and a release that slows down under sustained heavy
// limiting ("Auto Release"). Also the user's peak-guard settings as they live
// in the rack state and voice files, and the conversions of its four controls
// between slider/host positions, plain values and text.
//
// Real time: PeakGuard and every function here except peak_guard_format_value
// and peak_guard_parse_text are allocation-free; exponentials are computed
// only when settings change, never per frame.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::output {

// The default ceiling in dBFS: the level whose linear amplitude is 0.95. This
// exact value maps to 0.95 directly wherever a ceiling becomes a gain.
inline constexpr float kPeakGuardDefaultCeilingDb = -0.445528f;
inline constexpr float kPeakGuardDefaultCeilingLinear = 0.95f;

enum class PeakGuardMode : std::uint8_t {
  kLive = 0,      // sample peaks limited by PeakGuard
  kTruePeak = 1,  // look-ahead limiter with true-peak metering
};

// Plain settings record, copied freely. Ranges: ceiling -18..0 dBFS, release
// 5..1000 ms, hold 0..100 ms, adaptive (shown as "Auto Release") 0..100 %.
struct PeakGuardSettings {
  float ceiling_db = kPeakGuardDefaultCeilingDb;
  float release_ms = 60.0f;
  float hold_ms = 0.0f;
  float adaptive_percent = 0.0f;
  PeakGuardMode mode = PeakGuardMode::kLive;

  friend bool operator==(const PeakGuardSettings&, const PeakGuardSettings&) = default;
};

enum class PeakGuardControl : std::uint8_t {
  kCeiling = 0,
  kRelease = 1,
  kHold = 2,
  kAutoRelease = 3,
};

inline constexpr std::size_t kPeakGuardControlCount = 4;

struct PeakGuardControlDescriptor {
  std::string_view label;
  std::string_view unit;  // for Ceiling in true-peak mode the unit is "dBTP"
  int decimals;
  float min;
  float max;
  float default_value;
};

// The fixed row of a control.
const PeakGuardControlDescriptor& peak_guard_control_spec(PeakGuardControl control);

// Every field within its range; non-finite values become their defaults. The
// mode is untouched.
void peak_guard_sanitize(PeakGuardSettings& settings);

// Plain value of a normalised position 0..1 (slider or host parameter). The
// exact position of a control's default gives the default itself.
float peak_guard_denormalize(PeakGuardControl control, float normalized);

// Normalised position 0..1 of a plain value (clamped; non-finite counts as
// the default).
float peak_guard_normalize(PeakGuardControl control, float plain);

// Writes one field, clamped to its range; non-finite becomes the default.
void peak_guard_set_control(PeakGuardSettings& settings, PeakGuardControl control, float plain);

// Display text without the label, e.g. "-0.45 dBFS", "60 ms", "35%". The
// value is clamped (non-finite: the default). Locale-independent.
std::string peak_guard_format_value(PeakGuardControl control, bool true_peak, float plain);

// The plain value named by a host's text for a control (its leading number,
// a decimal comma read as a point, any unit after it ignored), clamped to
// the control's range; nothing when the text holds no number.
std::optional<float> peak_guard_parse_text(PeakGuardControl control, std::string_view text);

// Processor state. Belongs to one owner on the audio thread; `gain` is
// readable after every frame (the output stage reports its block minimum as
// gain reduction).
struct PeakGuard {
  float rate = 48000.0f;           // Hz, 1000..768000
  float ceiling = 0.95f;           // linear, 0.01..1
  float release_coef = 0.0f;       // one-pole coefficient of the release
  float slow_release_coef = 0.0f;  // the same for six times the release time
  std::uint32_t hold_samples = 0;  // hold length in frames
  float adaptive = 0.0f;           // adaptive mix 0..1
  float program_coef = 0.0f;       // 120 ms smoothing of program_level
  float program_level = 0.0f;      // smoothed depth of limiting 0..1
  std::uint32_t hold_counter = 0;  // frames of hold left
  float gain = 1.0f;               // current gain 0..1
};

// A guard at a sample rate (non-finite: 48000; clamped to 1000..768000).
PeakGuard peak_guard_new(const PeakGuardSettings& settings, float sample_rate);

// Re-derives the guard's settings at its stored rate, keeping its gain; a
// running hold is cut to the new hold length, and an adaptive mix of 0 clears
// the program level.
void peak_guard_update(PeakGuard& guard, const PeakGuardSettings& settings);

// peak_guard_update for settings that peak_guard_sanitize leaves as they
// are, where `before` holds the (sanitised) settings the guard was derived
// from last: the same state, deriving only the fields whose bits differ from
// `before`'s.
void peak_guard_update_changed(PeakGuard& guard, const PeakGuardSettings& settings, const PeakGuardSettings& before);

// Replaces ceiling (linear) and release of a running guard; everything else
// is kept.
void peak_guard_set(PeakGuard& guard, float ceiling_linear, float release_ms);

// Back to unity gain with no hold and no program level.
void peak_guard_reset(PeakGuard& guard);

// Limits one frame; the output never exceeds the ceiling. Non-finite input
// samples count as 0.
stereo::StereoFrame peak_guard_process_frame(PeakGuard& guard, float left, float right);

// peak_guard_process_frame over the frames of both spans in place (as many
// as the shorter has; the spans do not overlap), with the same bits and the
// same state after; returns the lowest gain over them (1 for none).
float peak_guard_process_block(PeakGuard& guard, std::span<float> left, std::span<float> right);

}  // namespace fx_core::output

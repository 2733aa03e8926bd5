#pragma once
// The tuner's displayed reading: note detection from a block, the hold that
// shows a change of note only once two analyses in a row agree, and the
// note label.
#include <cstdint>
#include <span>
#include <string>

namespace pitch_core::tuner {

struct TunerNote {
  float freq_hz = 0.0f;
  float cents = 0.0f;       // -50..50
  float confidence = 0.0f;  // 0..1
  std::uint8_t midi = 0;
};

// tag 0 = no note, 1 = note.
struct TunerReading {
  std::uint32_t tag = 0;
  TunerNote note{};

  bool has_note() const { return tag == 1; }
  static TunerReading none() { return {}; }
  static TunerReading of(const TunerNote& n) { return {1, n}; }
};

struct TunerHold {
  TunerReading held;
  std::uint8_t last_kind = 0;  // last change seen: kind and MIDI note
  std::uint8_t last_note = 0;
  std::uint8_t count = 0;  // consecutive sightings, saturating at 255
};

// A note for a finite frequency of 30..400 Hz whose nearest MIDI note lies
// in 0..127; confidence clamped to 0..1 (0 when not finite).
TunerReading tuner_reading_from(float freq_hz, float confidence);

// analyze_tuner_pitch with the tuner's configuration, then
// tuner_reading_from.
TunerReading tuner_detect(std::span<const float> samples, std::uint32_t sample_rate_hz);

// Returns the reading to show. Frequency, cents and confidence of the same
// note update at once; another note, a note appearing or disappearing is
// shown at its second consecutive sighting.
TunerReading tuner_hold_update(TunerHold& hold, const TunerReading& reading);

// "E1", "C♯4": note name by MIDI note mod 12, then the octave.
std::string tuner_note_label(const TunerNote& note);

}  // namespace pitch_core::tuner

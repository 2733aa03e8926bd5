/*
 * Turns a block of samples into the note the tuner shows. tuner_detect runs the pitch analysis and
 * passes its frequency and confidence to tuner_reading_from, which finds the nearest MIDI note and
 * the offset in cents. tuner_hold_update then filters successive readings through the caller's
 * TunerHold, the only state kept between blocks.
 */
#include "pitch-core/tuner/reading.hpp"

#include <algorithm>
#include <cmath>

#include "pitch-core/tuner/fft.hpp"

namespace pitch_core::tuner {
namespace {

constexpr const char* kLabelNames[12] = {"C",       "C\u266F", "D",       "D\u266F", "E",       "F",
                                         "F\u266F", "G",       "G\u266F", "A",       "A\u266F", "B"};

}  // namespace

TunerReading tuner_reading_from(float freq_hz, float confidence) {
  if (!std::isfinite(freq_hz) || freq_hz < 30.0f || freq_hz > 400.0f) {
    return TunerReading::none();
  }
  const float conf = std::isfinite(confidence) ? std::clamp(confidence, 0.0f, 1.0f) : 0.0f;
  // Fractional MIDI number, 12 steps per octave with 440 Hz at 69. For 84 Hz, x is about 40.33,
  // giving note 40 and +33 cents.
  const float x = 12.0f * std::log2(freq_hz / 440.0f) + 69.0f;
  const float note = std::round(x);
  if (!(note >= 0.0f && note <= 127.0f)) {
    return TunerReading::none();
  }
  return TunerReading::of({freq_hz, (x - note) * 100.0f, conf, static_cast<std::uint8_t>(note)});
}

// The analysis searches 28 to 420 Hz but a reading accepts only 30 to 400, so a pitch found at 410
// Hz still gives no note.
TunerReading tuner_detect(std::span<const float> samples, std::uint32_t sample_rate_hz) {
  const auto pitch = analyze_tuner_pitch(samples, sample_rate_hz, kTunerConfig);
  if (!pitch) {
    return TunerReading::none();
  }
  return tuner_reading_from(static_cast<float>(pitch->freq_hz), static_cast<float>(pitch->confidence));
}

TunerReading tuner_hold_update(TunerHold& hold, const TunerReading& reading) {
  const std::uint8_t kind = reading.has_note() ? 1 : 0;
  const std::uint8_t note = reading.has_note() ? reading.note.midi : 0;
  const bool same = (!reading.has_note() && !hold.held.has_note()) ||
                    (reading.has_note() && hold.held.has_note() && reading.note.midi == hold.held.note.midi);
  // Seeing the held state again cancels a pending change: with 40 held, the sequence 45, 40, 45
  // still shows 40.
  if (same) {
    hold.held = reading;
    hold.last_kind = kind;
    hold.last_note = note;
    hold.count = 0;
  } else if (kind != hold.last_kind || (kind == 1 && note != hold.last_note)) {
    // A different candidate restarts the count, so 45 followed by 46 confirms neither.
    hold.last_kind = kind;
    hold.last_note = note;
    hold.count = 1;
  } else {
    const std::uint8_t before = hold.count;
    if (hold.count < 255) {
      ++hold.count;
    }
    if (before != 0) {
      hold.held = reading;
      hold.count = 0;
    }
  }
  return hold.held;
}

std::string tuner_note_label(const TunerNote& note) {
  std::string label = kLabelNames[note.midi % 12];
  // Integer division starts octaves at C: note 40 has index 4 and octave 3 - 1, giving "E2".
  label += std::to_string(static_cast<int>(note.midi / 12) - 1);
  return label;
}

}  // namespace pitch_core::tuner

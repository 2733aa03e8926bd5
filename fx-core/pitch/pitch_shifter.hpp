#pragma once
// Mono pitch shifter by a fixed number of semitones: two read taps sweep a
// delay window of one frame (60 ms) at the speed that makes their playback
// rate equal to the pitch ratio, half a period apart, cross-faded with Hann
// weights so that each tap is silent when it jumps back. Returns only the
// shifted signal.
//
// The delay buffer is allocated once by `pitch_shifter_new`; setting the
// shift, processing and reset never allocate, lock or block and run on the
// audio thread that owns the shifter.
#include <cstdint>
#include <vector>

namespace fx_core::pitch {

struct PitchShifter {
  std::vector<float> buffer;       // 4 x frame_length samples
  std::uint32_t frame_length = 0;  // L, 256..4096 samples
  std::uint32_t write_position = 0;
  float sample_rate_hz = 48000.0f;
  float phase = 0.0f;      // [0, 1)
  float semitones = 0.0f;  // -24..24
  float ratio = 1.0f;      // 2^(semitones / 12)
  float step = 0.0f;       // phase advance per sample, 0..0.25
};

// Rate clamped to 8000..384000 Hz (48000 when not finite); L = round(0.06 x
// rate) clamped to 256..4096.
PitchShifter pitch_shifter_new(float sample_rate_hz);

// Clamped to +-24 (non-finite: 0); changes under 0.001 semitones are ignored.
void pitch_shifter_set_semitones(PitchShifter& shifter, float semitones);

// One sample; the input is limited to [-1, 1] (non-finite counts as 0) and
// so is the output. With no shift the output is the limited input, undelayed.
float pitch_shifter_process(PitchShifter& shifter, float input);

// Zeroes the buffer, write position and phase; the shift stays.
void pitch_shifter_reset(PitchShifter& shifter);

}  // namespace fx_core::pitch

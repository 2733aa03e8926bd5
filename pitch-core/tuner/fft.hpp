#pragma once
// Pitch of a block of mono samples from the peak of a zero-padded,
// Hann-windowed power spectrum, with a confidence from how far the peak
// stands above the mean of the searched band.
//
// Off the audio thread only (allocates; runs on the user-interface thread).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace pitch_core::tuner {

struct TunerConfig {
  double min_hz;
  double max_hz;
  double min_level;       // linear RMS
  double min_confidence;  // 0..1
  std::uint32_t fft_size;
};

// The chromatic tuner's configuration.
inline constexpr TunerConfig kTunerConfig{28.0, 420.0, 0.004, 0.35, 16384};

struct TunerPitch {
  std::string note;  // e.g. "C#2"
  double freq_hz;
  double cents;
  double confidence;  // 0..1
  double level;       // 0..1
};

// Blocks at rates of 88.2 kHz and above are first decimated by this factor
// (rate / 44100, rounded down), so that the analysed span of time is the
// same as at 44.1 and 48 kHz. 1 below 88.2 kHz.
std::uint32_t tuner_decimation_factor(std::uint32_t sample_rate_hz);

// No result for silence, too short a block, a weak peak or a frequency
// outside the configured range.
std::optional<TunerPitch> analyze_tuner_pitch(std::span<const float> samples, std::uint32_t sample_rate_hz,
                                              const TunerConfig& config);

// Nearest equal-tempered note (A4 = 440 Hz) as "C", "C#", ... and octave,
// and the deviation from it in cents.
std::pair<std::string, double> tuner_note_and_cents(double freq_hz);

}  // namespace pitch_core::tuner

#pragma once
// The tuner's running analysis on the user-interface thread: keeps the
// newest samples drained from the analysis ring, analyses at most every
// 90 ms and holds the displayed reading.
#include <cstdint>
#include <span>
#include <vector>

#include "pitch-core/tuner/reading.hpp"

namespace pitch_core::tuner {

// Samples kept at 44.1/48 kHz; multiplied by tuner_decimation_factor at
// higher rates so the same span of time is analysed.
inline constexpr std::size_t kTunerBufferSamples = 8192;
inline constexpr std::int64_t kTunerIntervalNs = 90'000'000;

struct TunerAnalyzer {
  std::vector<float> buffer;
  std::int64_t last_analysis_ns = 0;  // monotonic clock
  TunerHold hold;
  TunerReading reading;  // the one to display
  std::uint32_t sample_rate_hz = 48000;
};

// Empty buffer, no reading, `now_ns` (monotonic) as the last analysis time.
TunerAnalyzer tuner_analyzer_new(std::int64_t now_ns);
TunerAnalyzer tuner_analyzer_new();

// Appends the samples and, when at least 90 ms have passed since the last
// analysis at `now_ns`, analyses the buffer and updates the reading.
void tuner_analyze_at(TunerAnalyzer& analyzer, std::span<const float> samples, std::int64_t now_ns);
// The same at the current monotonic time.
void tuner_analyze(TunerAnalyzer& analyzer, std::span<const float> samples);

std::int64_t tuner_monotonic_now_ns();

}  // namespace pitch_core::tuner

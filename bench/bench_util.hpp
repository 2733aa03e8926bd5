#pragma once
// Shared reporting for the benchmarks: every processor benchmark renders
// blocks of 48 kHz audio and reports CPU time per second of audio and the
// real-time factor (seconds of audio per second of CPU).
#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

inline constexpr double kSampleRate = 48000.0;

// Call after the timing loop; `frames_per_iteration` frames were rendered
// in each iteration.
inline void report_audio_rate(benchmark::State& state, std::int64_t frames_per_iteration) {
  const double audio_seconds =
      static_cast<double>(frames_per_iteration) * static_cast<double>(state.iterations()) / kSampleRate;
  state.counters["audio_s"] = audio_seconds;
  // CPU seconds per second of audio (audio seconds per CPU second, inverted),
  // and its inverse.
  state.counters["cpu_per_audio_s"] =
      benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["realtime_factor"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}

}  // namespace bench

#include "pitch-core/tuner/analyzer.hpp"

#include <chrono>

#include "pitch-core/tuner/fft.hpp"

namespace pitch_core::tuner {

std::int64_t tuner_monotonic_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TunerAnalyzer tuner_analyzer_new(std::int64_t now_ns) {
  TunerAnalyzer analyzer;
  analyzer.last_analysis_ns = now_ns;
  return analyzer;
}

TunerAnalyzer tuner_analyzer_new() { return tuner_analyzer_new(tuner_monotonic_now_ns()); }

void tuner_analyze_at(TunerAnalyzer& analyzer, std::span<const float> samples, std::int64_t now_ns) {
  const std::size_t capacity = kTunerBufferSamples * tuner_decimation_factor(analyzer.sample_rate_hz);
  analyzer.buffer.insert(analyzer.buffer.end(), samples.begin(), samples.end());
  if (analyzer.buffer.size() > capacity) {
    analyzer.buffer.erase(analyzer.buffer.begin(), analyzer.buffer.end() - static_cast<std::ptrdiff_t>(capacity));
  }
  if (now_ns - analyzer.last_analysis_ns < kTunerIntervalNs) {
    return;
  }
  analyzer.last_analysis_ns = now_ns;
  analyzer.reading = tuner_hold_update(analyzer.hold, tuner_detect(analyzer.buffer, analyzer.sample_rate_hz));
}

void tuner_analyze(TunerAnalyzer& analyzer, std::span<const float> samples) {
  tuner_analyze_at(analyzer, samples, tuner_monotonic_now_ns());
}

}  // namespace pitch_core::tuner

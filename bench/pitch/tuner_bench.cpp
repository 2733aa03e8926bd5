// One tuner analysis of a full buffer (8192 samples of E1 at 48 kHz, and
// the decimated 192 kHz case with four times the samples).
#include <cmath>
#include <vector>

#include "bench/bench_util.hpp"
#include "pitch-core/tuner/analyzer.hpp"
#include "pitch-core/tuner/reading.hpp"

namespace {

void BM_tuner_detect(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  std::vector<float> tone(pitch_core::tuner::kTunerBufferSamples * (rate / 48000));
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<float>(0.1 * std::sin(2.0 * M_PI * 41.2034 * static_cast<double>(i) / rate));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(pitch_core::tuner::tuner_detect(tone, rate));
  }
}
BENCHMARK(BM_tuner_detect)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

}  // namespace

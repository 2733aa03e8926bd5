// The true-peak reconstructor alone on 1 s of 48 kHz stereo noise, per SIMD
// path: the limiter's per-frame cost and what the vectorised phase loop
// saves; and on silence, which the reconstructor skips.
#include <random>
#include <vector>

#include "bench/bench_util.hpp"
#include "fx-core/dynamics/true_peak_reconstructor.hpp"

namespace {

namespace dy = fx_core::dynamics;

constexpr std::size_t kFrames = 48000;

void BM_true_peak_reconstruct(benchmark::State& state) {
  const auto path = static_cast<dy::SimdPath>(state.range(0));
  if (!dy::simd_path_supported(path)) {
    state.SkipWithError("SIMD path not supported on this CPU");
    return;
  }
  dy::TruePeakReconstructor r = dy::true_peak_reconstructor_new(path);
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<dy::TruePeakEntry> in(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    const float fade = static_cast<float>(i % 128) / 128.0f;
    const float l = u(rng), rr = u(rng);
    in[i] = {l, rr, l * fade, rr * fade};
  }
  for (auto _ : state) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i) {
      peak = std::max(peak, dy::true_peak_reconstruct(r, in[i], 128 - static_cast<int>(i % 128)).left);
    }
    benchmark::DoNotOptimize(peak);
  }
  bench::report_audio_rate(state, kFrames);
}

// Silent windows are skipped: this costs only the ring writes.
void BM_true_peak_reconstruct_silence(benchmark::State& state) {
  dy::TruePeakReconstructor r = dy::true_peak_reconstructor_new();
  const dy::TruePeakEntry zero{0.0f, 0.0f, 0.0f, 0.0f};
  for (auto _ : state) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i) {
      peak = std::max(peak, dy::true_peak_reconstruct(r, zero, 128 - static_cast<int>(i % 128)).left);
    }
    benchmark::DoNotOptimize(peak);
  }
  bench::report_audio_rate(state, kFrames);
}

}  // namespace

BENCHMARK(BM_true_peak_reconstruct_silence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_true_peak_reconstruct)
    ->ArgName("path")
    ->Arg(static_cast<int>(dy::SimdPath::kScalar))
    ->Arg(static_cast<int>(dy::SimdPath::kSse))
    ->Arg(static_cast<int>(dy::SimdPath::kAvx))
    ->Unit(benchmark::kMillisecond);

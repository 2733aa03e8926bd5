// The output peak guard on one second of loud stereo audio per iteration.
#include <cmath>
#include <vector>

#include "bench/bench_util.hpp"
#include "fx-core/output/peak_guard.hpp"

namespace {

void BM_peak_guard(benchmark::State& state) {
  constexpr std::size_t kFrames = 48000;
  std::vector<float> left(kFrames), right(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    left[i] = 1.4f * std::sin(0.031f * static_cast<float>(i));
    right[i] = 1.1f * std::sin(0.017f * static_cast<float>(i));
  }
  auto guard = fx_core::output::peak_guard_new({-1.0f, 60.0f, 5.0f, 50.0f}, 48000.0f);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      const auto out = fx_core::output::peak_guard_process_frame(guard, left[i], right[i]);
      left[i] = out.left * 1.4f;
      right[i] = out.right * 1.4f;
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  bench::report_audio_rate(state, static_cast<std::int64_t>(kFrames));
}
BENCHMARK(BM_peak_guard);

}  // namespace

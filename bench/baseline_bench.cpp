// A baseline: copying a block of audio, the floor every processor is
// measured against.
#include <algorithm>
#include <vector>

#include "bench/bench_util.hpp"

namespace {

void BM_block_copy(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  std::vector<float> in(frames, 0.25f), out(frames);
  for (auto _ : state) {
    std::copy(in.begin(), in.end(), out.begin());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  bench::report_audio_rate(state, static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_block_copy)->Arg(128)->Arg(1024);

}  // namespace

// The block renderer with the default rack at 48 kHz in 256-frame blocks,
// playing the demo riff so every enabled module sees signal. Later modules
// show up here as their cost per second of audio.
#include <vector>

#include "bench/bench_util.hpp"
#include "bench/render/renderer_rig.hpp"

namespace {

void BM_BlockRendererDefaultRack(benchmark::State& state) {
  constexpr std::size_t kBlock = 256;
  bench::RendererRig rig = bench::make_renderer_rig();
  std::vector<float> left(kBlock), right(kBlock), drain(kBlock);
  for (auto _ : state) {
    rig.renderer->render_block(left, right);
    rig.analysis->pop(drain.data(), drain.size());
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  bench::report_audio_rate(state, kBlock);
}
BENCHMARK(BM_BlockRendererDefaultRack);

}  // namespace

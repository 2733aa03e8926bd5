// The stereo detune at 48 kHz with its defaults: CPU per second of stereo,
// and the costliest single frame (a splice search) over the second.
#include "bench/fx/time_space_bench_util.hpp"
#include "fx-core/studio/stereo_detune.hpp"

namespace {

using namespace bench::time_space;
namespace studio = fx_core::studio;

studio::StereoDetune make_detune() {
  return studio::StereoDetune(*studio::stereo_detune_layout(48000.0f), studio::StereoDetuneSettings{}, 48000.0f);
}

void BM_stereo_detune(benchmark::State& state) {
  auto d = make_detune();
  burst_benchmark(state, [&](std::span<float> l, std::span<float> r) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      const auto y = d.process(l[i], r[i]);
      l[i] = y.left;
      r[i] = y.right;
    }
  });
}
BENCHMARK(BM_stereo_detune)->Unit(benchmark::kMillisecond);

// Times each frame on its own; reports the worst frame in microseconds.
void BM_stereo_detune_worst_frame(benchmark::State& state) {
  rk::FloatStateGuard ftz;
  auto d = make_detune();
  const auto l = noise(4 * kSecond, 1), r = noise(4 * kSecond, 2);
  double worst_s = 0.0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      const double t0 = thread_cpu_seconds();
      benchmark::DoNotOptimize(d.process(l[i], r[i]));
      worst_s = std::max(worst_s, thread_cpu_seconds() - t0);
    }
  }
  state.counters["worst_frame_us"] = worst_s * 1e6;
}
BENCHMARK(BM_stereo_detune_worst_frame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

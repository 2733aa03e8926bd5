// The chorus module's two engines: the Classic mono engine and the Studio
// stage with four voices. CPU per second of 48 kHz stereo.
#include "bench/fx/time_space_bench_util.hpp"
#include "fx-core/modulation/chorus_engine.hpp"
#include "fx-core/modulation/chorus_stage.hpp"

namespace {

using namespace bench::time_space;

void BM_chorus_classic(benchmark::State& state) {
  auto chorus = fx_core::modulation::chorus_new(48000.0f, {});
  burst_benchmark(state, [&](std::span<float> l, std::span<float>) { chorus.process(l); });
}
BENCHMARK(BM_chorus_classic)->Unit(benchmark::kMillisecond);

void BM_chorus_studio_stage(benchmark::State& state) {
  fx_core::modulation::ChorusStage stage(48000.0f);
  fx_core::modulation::StereoChorusSettings s;
  s.voices = 4;
  stage.chorus().set_params(s);
  stage.set_mix_target(1.0);
  burst_benchmark(state, [&](std::span<float> l, std::span<float> r) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      const auto [ol, or_] = stage.process_frame(l[i], r[i], l[i], r[i]);
      l[i] = ol;
      r[i] = or_;
    }
  });
}
BENCHMARK(BM_chorus_studio_stage)->Unit(benchmark::kMillisecond);

}  // namespace

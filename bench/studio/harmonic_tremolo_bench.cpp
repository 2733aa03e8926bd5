// The harmonic tremolo at 48 kHz with its defaults, synced to 1/8 at 120
// BPM. CPU per second of stereo.
#include "bench/fx/time_space_bench_util.hpp"
#include "fx-core/studio/harmonic_tremolo.hpp"

namespace {

using namespace bench::time_space;

void BM_harmonic_tremolo(benchmark::State& state) {
  fx_core::studio::HarmonicTremoloSettings s;
  s.division_beats = 0.5;
  fx_core::studio::HarmonicTremolo t(s, 48000.0f);
  burst_benchmark(state, [&](std::span<float> l, std::span<float> r) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      const auto y = t.process(l[i], r[i], 120.0);
      l[i] = y.left;
      r[i] = y.right;
    }
  });
}
BENCHMARK(BM_harmonic_tremolo)->Unit(benchmark::kMillisecond);

}  // namespace

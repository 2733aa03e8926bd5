// The resonance suppressor at 48 kHz with its defaults, on noise with a
// steady resonance so that the notch slots work. CPU per second of stereo.
#include <cmath>
#include <numbers>

#include "bench/fx/time_space_bench_util.hpp"
#include "fx-core/studio/resonance_suppressor.hpp"

namespace {

using namespace bench::time_space;

void BM_resonance_suppressor(benchmark::State& state) {
  namespace studio = fx_core::studio;
  studio::ResonanceSuppressor r(studio::resonance_plan(48000.0f), studio::ResonanceSettings{}, 48000.0f);
  std::size_t frame = 0;
  burst_benchmark(state, [&](std::span<float> l, std::span<float> rr) {
    for (std::size_t i = 0; i < l.size(); ++i, ++frame) {
      const float tone =
          0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 2000.0 * (frame % 48000) / 48000.0));
      const auto y = r.process(l[i] * 0.05f + tone, rr[i] * 0.05f + tone);
      l[i] = y.left;
      rr[i] = y.right;
    }
  });
}
BENCHMARK(BM_resonance_suppressor)->Unit(benchmark::kMillisecond);

}  // namespace

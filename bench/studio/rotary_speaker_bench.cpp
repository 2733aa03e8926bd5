// The rotary speaker at 48 kHz with its defaults at the fast setting. CPU
// per second of stereo.
#include "bench/fx/time_space_bench_util.hpp"
#include "fx-core/studio/rotary_speaker.hpp"

namespace {

using namespace bench::time_space;

void BM_rotary_speaker(benchmark::State& state) {
  fx_core::studio::RotarySpeakerSettings s;
  s.rotor_speed = 1.0;
  fx_core::studio::RotarySpeaker r(48000.0f, s);
  burst_benchmark(state, [&](std::span<float> l, std::span<float> rr) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      const auto y = r.process(l[i], rr[i]);
      l[i] = y.left;
      rr[i] = y.right;
    }
  });
}
BENCHMARK(BM_rotary_speaker)->Unit(benchmark::kMillisecond);

}  // namespace

// Echo as the delay module runs it: 1400 ms capacity, cross-feed, wet
// filters on. CPU per second of 48 kHz stereo (target: 20 ms or less).
#include "bench/fx/time_space_bench_util.hpp"
#include "fx-core/delay/echo.hpp"

namespace {

using namespace bench::time_space;
using fx_core::delay::Echo;

Echo module_echo() {
  Echo echo = fx_core::delay::echo_new(1400.0f, 48000.0f);
  fx_core::delay::EchoSettings s;
  s.delay_ms = 300.0;
  s.feedback = 0.5;
  s.mix = 0.3;
  s.feedback_lowpass_hz = 3200.0;
  s.cross_feed = true;
  echo.set_params_snapped(s);
  fx_core::delay::wet_stage_set(echo.wet_stage(), 80.0, 9000.0, 1.2);
  return echo;
}

void BM_echo(benchmark::State& state) {
  Echo echo = module_echo();
  burst_benchmark(state, [&](std::span<float> l, std::span<float> r) { echo.process(l, r); });
}
BENCHMARK(BM_echo)->Unit(benchmark::kMillisecond);

void BM_echo_silent_tail(benchmark::State& state) {
  Echo echo = module_echo();
  tail_benchmark(
      state, [&] { echo.reset(); }, [&](std::span<float> l, std::span<float> r) { echo.process(l, r); });
}
BENCHMARK(BM_echo_silent_tail)->Unit(benchmark::kMillisecond);

}  // namespace

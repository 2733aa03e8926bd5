// Plate reverb as the reverb module runs it, at a medium decay with the wet
// filters on. CPU per second of 48 kHz stereo (target: 20 ms or less).
#include "bench/fx/time_space_bench_util.hpp"
#include "fx-core/reverb/plate_reverb.hpp"

namespace {

using namespace bench::time_space;
using fx_core::reverb::PlateReverb;

PlateReverb module_plate() {
  PlateReverb plate = fx_core::reverb::plate_reverb_new(48000.0f);
  plate.set_decay(0.6f);
  plate.set_mix(0.3f);
  fx_core::delay::wet_stage_set(plate.wet_stage(), 80.0, 9000.0, 1.2);
  return plate;
}

void process(PlateReverb& plate, std::span<float> left, std::span<float> right) { plate.process_block(left, right); }

void BM_plate_reverb(benchmark::State& state) {
  PlateReverb plate = module_plate();
  burst_benchmark(state, [&](std::span<float> l, std::span<float> r) { process(plate, l, r); });
}
BENCHMARK(BM_plate_reverb)->Unit(benchmark::kMillisecond);

void BM_plate_reverb_silent_tail(benchmark::State& state) {
  PlateReverb plate = module_plate();
  tail_benchmark(
      state, [&] { plate.reset(); }, [&](std::span<float> l, std::span<float> r) { process(plate, l, r); });
}
BENCHMARK(BM_plate_reverb_silent_tail)->Unit(benchmark::kMillisecond);

}  // namespace

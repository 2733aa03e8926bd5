// The room and the acoustic room on 1 s of 48 kHz stereo noise bursts, per
// frame with the parameters stored every frame as the graph does, and the
// acoustic room in 256-frame blocks with settled parameters, as the graph
// hands it settled blocks.
#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "bench/fx/frame_loop.hpp"
#include "fx-core/reverb/room.hpp"

namespace {

constexpr std::size_t kFrames = 48000;

std::vector<float> bursts() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> v(2 * kFrames, 0.0f);
  for (std::size_t i = 0; i < kFrames; ++i) {
    if (i % 12000 < 3000) {
      v[2 * i] = d(rng);
      v[2 * i + 1] = d(rng);
    }
  }
  return v;
}

template <class Set, class Params>
void run(benchmark::State& state, fx_core::reverb::RoomReverb& room, const Params& params, Set set) {
  bench::run_frames(state, room, params, set, fx_core::reverb::room_process, bursts());
}

void BM_room(benchmark::State& state) {
  namespace rv = fx_core::reverb;
  const auto p = rv::room_defaults();
  rv::RoomReverb room = rv::room_new(rv::room_layout(48000.0f).value(), p);
  run(state, room, p, rv::room_set_params);
}

void BM_acoustic_room(benchmark::State& state) {
  namespace rv = fx_core::reverb;
  const auto p = rv::acoustic_room_defaults();
  rv::RoomReverb room = rv::acoustic_room_new(rv::room_layout(48000.0f).value(), p);
  run(state, room, p, rv::acoustic_room_set_params);
}

void BM_acoustic_room_blocks(benchmark::State& state) {
  namespace rv = fx_core::reverb;
  constexpr std::size_t kBlock = 256;
  const auto p = rv::acoustic_room_defaults();
  rv::RoomReverb room = rv::acoustic_room_new(rv::room_layout(48000.0f).value(), p);
  const std::vector<float> input = bursts();
  std::vector<float> left(kFrames), right(kFrames);
  rk::FloatStateGuard ftz;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      left[i] = input[2 * i];
      right[i] = input[2 * i + 1];
    }
    for (std::size_t i = 0; i < kFrames; i += kBlock) {
      rv::acoustic_room_set_params(room, p);
      const std::size_t n = std::min(kBlock, kFrames - i);
      rv::room_process_block(room, std::span(left).subspan(i, n), std::span(right).subspan(i, n));
    }
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  bench::report_audio_rate(state, kFrames);
}

}  // namespace

BENCHMARK(BM_room)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_acoustic_room)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_acoustic_room_blocks)->Unit(benchmark::kMillisecond);

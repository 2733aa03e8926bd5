// The drive engine at 4x on 1 s of 48 kHz mono (a bass sine driven hard),
// in 240-frame blocks, per voicing mode; and the same engine on the scalar
// FIR kernels for comparison with the vector forms chosen at run time.
#include <cmath>
#include <numbers>
#include <vector>

#include "bench/bench_util.hpp"
#include "base/float_state.hpp"
#include "fx-core/drive/drive_engine.hpp"

namespace {

namespace drv = fx_core::drive;

constexpr std::size_t kFrames = 48000;
constexpr std::size_t kBlock = 240;  // divides the second exactly

std::vector<float> bass_line() {
  std::vector<float> v(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    v[i] = 0.7f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 55.0 * static_cast<double>(i) / 48000.0));
  }
  return v;
}

void run(benchmark::State& state, std::uint8_t mode) {
  rk::FloatStateGuard ftz;
  drv::DriveSettings s;
  s.mode = mode;
  s.drive_db = 20.0f;
  s.voicing_gain_db = mode == 3 ? 5.0f : 0.0f;
  drv::DriveEngine engine(s, 48000.0f, kBlock);
  const std::vector<float> in = bass_line();
  std::vector<float> buf(kFrames);
  for (auto _ : state) {
    buf = in;
    for (std::size_t at = 0; at < kFrames; at += kBlock) engine.process(std::span<float>(buf).subspan(at, kBlock));
    benchmark::DoNotOptimize(buf.data());
  }
  bench::report_audio_rate(state, kFrames);
}

void BM_drive_engine_4x_warm(benchmark::State& state) { run(state, 1); }
void BM_drive_engine_4x_tube(benchmark::State& state) { run(state, 2); }
void BM_drive_engine_4x_grit(benchmark::State& state) { run(state, 5); }
void BM_drive_engine_4x_fuzz(benchmark::State& state) { run(state, 3); }

}  // namespace

BENCHMARK(BM_drive_engine_4x_warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_drive_engine_4x_tube)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_drive_engine_4x_grit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_drive_engine_4x_fuzz)->Unit(benchmark::kMillisecond);

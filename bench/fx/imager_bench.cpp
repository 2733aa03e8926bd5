// The stereo imager on 1 s of 48 kHz stereo noise, per-frame as the graph
// runs it: neutral (the f32 fast path) and fully active (24 dB/oct bass
// mono, side shelf, trims).
#include <array>
#include <random>
#include <vector>

#include "bench/fx/frame_loop.hpp"
#include "fx-core/stereo/imager.hpp"
#include "tools/test-support/noise.hpp"

namespace {

constexpr std::size_t kFrames = 48000;

std::vector<float> stereo_noise() { return test_signals::uniform_noise(2 * kFrames, 3, 0.5f); }

void run(benchmark::State& state, const std::array<double, 8>& values) {
  namespace st = fx_core::stereo;
  st::StereoImager im = st::stereo_imager_new(values, 48000.0f);
  bench::run_frames(state, im, values, st::stereo_imager_set_params, st::stereo_imager_process_frame, stereo_noise());
}

void BM_stereo_imager_neutral(benchmark::State& state) { run(state, {1.0, 0.0, 0.0, 0.0, 3500.0, 0.0, 0.0, 0.0}); }
void BM_stereo_imager_active(benchmark::State& state) { run(state, {1.4, 120.0, 1.0, -2.0, 3000.0, 4.0, 0.0, -1.0}); }

}  // namespace

BENCHMARK(BM_stereo_imager_neutral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stereo_imager_active)->Unit(benchmark::kMillisecond);

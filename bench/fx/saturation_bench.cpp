// The 4x saturation on 1 s of 48 kHz stereo at its default parameters, per
// frame as the graph runs it; and the bare 4x oversampler (identity curve)
// on the run-time chosen and on the scalar FIR kernels.
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "bench/bench_util.hpp"
#include "base/float_state.hpp"
#include "fx-core/saturation/saturation.hpp"
#include "tools/test-support/noise.hpp"

namespace {

namespace sat = fx_core::saturation;

constexpr std::size_t kFrames = 48000;
constexpr std::size_t kBlock = 240;  // divides the second exactly

std::vector<float> noise(unsigned seed) { return test_signals::uniform_noise(kFrames, seed, 0.8f); }

void BM_saturation_stereo_4x(benchmark::State& state) {
  rk::FloatStateGuard ftz;
  const std::array<double, sat::kSaturationParamCount> values = {7.0, 0.1, 0.25, 15.0, 18000.0, 0.45, 0.0, 0.8};
  sat::SaturationEffect fx(48000.0f, values);
  const std::vector<float> l = noise(1), r = noise(2);
  float sink = 0.0f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      const auto out = fx.process(l[i], r[i]);
      sink += out.left - out.right;
    }
    benchmark::DoNotOptimize(sink);
  }
  bench::report_audio_rate(state, kFrames);
}

void run_oversampler(benchmark::State& state, const sat::FirKernels& kernels) {
  rk::FloatStateGuard ftz;
  sat::Oversampler os(sat::OversamplingFactor::kFour, kBlock, kernels);
  const std::vector<float> in = noise(3);
  std::vector<float> buf(kFrames);
  for (auto _ : state) {
    buf = in;
    for (std::size_t at = 0; at < kFrames; at += kBlock) {
      os.process_block(std::span<float>(buf).subspan(at, kBlock), [](std::span<float>) {});
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetLabel(std::string(kernels.name));
  bench::report_audio_rate(state, kFrames);
}

void BM_oversampler_4x_mono(benchmark::State& state) { run_oversampler(state, sat::fir_kernels()); }
void BM_oversampler_4x_mono_scalar(benchmark::State& state) { run_oversampler(state, sat::fir_kernels_scalar()); }

}  // namespace

BENCHMARK(BM_saturation_stereo_4x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_oversampler_4x_mono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_oversampler_4x_mono_scalar)->Unit(benchmark::kMillisecond);

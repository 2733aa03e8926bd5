// The stereo compressor on 1 s of 48 kHz stereo noise, per frame as its
// owners run it (gains applied by the caller): linked with the sidechain
// filters off, and partly unlinked with both sidechain filters and an RMS
// blend (three gain computers, the costliest path). The tail benchmark runs
// one second of silence after an untimed burst with flush-to-zero set; it
// must cost no more than the burst.
#include <random>
#include <vector>

#include "bench/bench_util.hpp"
#include "base/float_state.hpp"
#include "fx-core/dynamics/compressor.hpp"
#include "tools/test-support/noise.hpp"

namespace {

namespace dy = fx_core::dynamics;

constexpr std::size_t kFrames = 48000;

std::vector<float> stereo_noise(float amplitude) { return test_signals::uniform_noise(2 * kFrames, 9, amplitude); }

dy::CompressorParams busy_params() {
  dy::CompressorParams p;
  p.sidechain_low_cut_hz = 80.0f;
  p.sidechain_high_cut_hz = 6000.0f;
  p.peak_rms_blend = 0.5f;
  p.reduction_limit_db = 18.0f;
  p.gain_hold_ms = 5.0f;
  p.program_release = 0.5f;
  p.stereo_link = 0.5f;
  return p;
}

float render(dy::StudioCompressor& c, const std::vector<float>& in, std::vector<float>& out) {
  for (std::size_t i = 0; i < kFrames; ++i) {
    const dy::CompressorOutput o = dy::studio_compressor_process(c, in[2 * i], in[2 * i + 1]);
    out[2 * i] = o.left * o.gain_left;
    out[2 * i + 1] = o.right * o.gain_right;
  }
  return out[0];
}

void run(benchmark::State& state, const dy::CompressorParams& params) {
  rk::FloatStateGuard ftz;
  dy::StudioCompressor c = dy::studio_compressor_new({}, 48000.0f);
  dy::studio_compressor_apply_params(c, params);
  const std::vector<float> in = stereo_noise(0.8f);
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) benchmark::DoNotOptimize(render(c, in, out));
  bench::report_audio_rate(state, kFrames);
}

void BM_studio_compressor_linked(benchmark::State& state) { run(state, dy::CompressorParams{}); }
void BM_studio_compressor_unlinked_filtered(benchmark::State& state) { run(state, busy_params()); }

void BM_studio_compressor_tail_after_burst(benchmark::State& state) {
  rk::FloatStateGuard ftz;
  dy::StudioCompressor c = dy::studio_compressor_new({}, 48000.0f);
  dy::studio_compressor_apply_params(c, busy_params());
  const std::vector<float> burst = stereo_noise(0.8f);
  const std::vector<float> silence(2 * kFrames, 0.0f);
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    state.PauseTiming();
    render(c, burst, out);
    state.ResumeTiming();
    benchmark::DoNotOptimize(render(c, silence, out));
  }
  bench::report_audio_rate(state, kFrames);
}

}  // namespace

BENCHMARK(BM_studio_compressor_linked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_compressor_unlinked_filtered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_compressor_tail_after_burst)->Unit(benchmark::kMillisecond);

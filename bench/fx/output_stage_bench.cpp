// The master output stage on 1 s of 48 kHz stereo in 256-frame blocks:
// live mode (peak guard), true-peak mode (look-ahead limiter and meters) on
// noise 12 dB over the ceiling, true-peak mode on silence (the
// reconstructor skips silent windows), and a silent tail after a burst with
// flush-to-zero set, which must cost no more than the burst.
#include <random>
#include <vector>

#include "bench/bench_util.hpp"
#include "bench/fx/fair_peers.hpp"
#include "base/float_state.hpp"
#include "fx-core/output/output_stage.hpp"

namespace {

namespace out = fx_core::output;

constexpr std::size_t kFrames = 48000;
constexpr std::size_t kBlock = 256;

struct Signal {
  std::vector<float> left, right;
};

Signal make_signal(float amplitude) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-amplitude, amplitude);
  Signal s{std::vector<float>(kFrames), std::vector<float>(kFrames)};
  for (std::size_t i = 0; i < kFrames; ++i) {
    s.left[i] = u(rng);
    s.right[i] = u(rng);
  }
  return s;
}

out::OutputStage make_stage(out::PeakGuardMode mode) {
  out::OutputStage stage = out::output_stage_new(48000.0f);
  out::PeakGuardSettings s;
  s.mode = mode;
  out::output_stage_apply_settings(stage, true, s, 1.0f);
  return stage;
}

// One second through the stage, block by block, from `in` into scratch.
float render(out::OutputStage& stage, const Signal& in, float* left, float* right) {
  float min_gain = 1.0f;
  for (std::size_t pos = 0; pos < kFrames; pos += kBlock) {
    std::copy_n(in.left.data() + pos, kBlock, left);
    std::copy_n(in.right.data() + pos, kBlock, right);
    min_gain = std::min(min_gain, out::output_stage_process(stage, {left, kBlock}, {right, kBlock}, false).min_gain);
  }
  return min_gain;
}

void run(benchmark::State& state, out::PeakGuardMode mode, float amplitude) {
  rk::FloatStateGuard ftz;
  out::OutputStage stage = make_stage(mode);
  const Signal in = make_signal(amplitude);
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) benchmark::DoNotOptimize(render(stage, in, left.data(), right.data()));
  bench::report_audio_rate(state, kFrames);
}

void BM_output_stage_live(benchmark::State& state) { run(state, out::PeakGuardMode::kLive, 0.95f * 4.0f); }
void BM_output_stage_true_peak(benchmark::State& state) { run(state, out::PeakGuardMode::kTruePeak, 0.95f * 4.0f); }
void BM_output_stage_true_peak_silence(benchmark::State& state) { run(state, out::PeakGuardMode::kTruePeak, 0.0f); }

// Each iteration: a loud burst (not timed), then one second of silence.
void BM_output_stage_true_peak_tail_after_burst(benchmark::State& state) {
  rk::FloatStateGuard ftz;
  out::OutputStage stage = make_stage(out::PeakGuardMode::kTruePeak);
  const Signal burst = make_signal(0.95f * 4.0f);
  const Signal silence = make_signal(0.0f);
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    state.PauseTiming();
    render(stage, burst, left.data(), right.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(render(stage, silence, left.data(), right.data()));
  }
  bench::report_audio_rate(state, kFrames);
}

// True-peak mode on the same loud noise beside a true-peak limiter run
// through lilv (yardsticks only, see README), timed side by side by the
// thread's CPU clock: argument 0 x42's dpl with true-peak detection, 1 LSP's
// limiter with its sidechain oversampled eight times (fair_peers.hpp says
// why these settings and what each does beside ours).
void BM_output_stage_true_peak_vs_peer(benchmark::State& state) {
  const bench::PeerPlugin& chosen = bench::true_peak_peers()[static_cast<std::size_t>(state.range(0))];
  bench::PeerStage theirs(chosen, 48000, kBlock);
  if (!theirs.error().empty()) {
    state.SkipWithError(theirs.error().c_str());
    return;
  }
  state.SetLabel("true peak vs " + theirs.label());
  rk::FloatStateGuard ftz;
  out::OutputStage stage = make_stage(out::PeakGuardMode::kTruePeak);
  const Signal in = make_signal(0.95f * 4.0f);
  std::vector<float> left(kBlock), right(kBlock);
  bench::paired_ratio(
      state, chosen.name, 1.0, [&] { benchmark::DoNotOptimize(render(stage, in, left.data(), right.data())); },
      [&] {
        for (std::size_t pos = 0; pos < kFrames; pos += kBlock) {
          std::copy_n(in.left.data() + pos, kBlock, left.data());
          std::copy_n(in.right.data() + pos, kBlock, right.data());
          theirs.process(left.data(), right.data());
        }
        benchmark::DoNotOptimize(left.data());
      });
}

}  // namespace

BENCHMARK(BM_output_stage_true_peak_vs_peer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_output_stage_live)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_output_stage_true_peak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_output_stage_true_peak_silence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_output_stage_true_peak_tail_after_burst)->Unit(benchmark::kMillisecond);

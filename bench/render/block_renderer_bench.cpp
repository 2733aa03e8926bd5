// The block renderer at 48 kHz in 256-frame blocks, playing the demo riff so
// every enabled module sees signal. Later modules show up here as their cost
// per second of audio.
//
// The tail benchmarks enter the renderer the way the ALSA output callback
// does (through the callback, with its floating-point state and nothing set
// up by the benchmark): music, then a minute of silence. A silent tail must
// not cost more than music (target: tail_over_music and
// worst_tail_second_over_music at most 1.1).
#include <algorithm>
#include <memory>
#include <vector>

#include "audio-core/device/output_callback.hpp"
#include "bench/bench_util.hpp"
#include "bench/fx/time_space_bench_util.hpp"
#include "bench/render/renderer_rig.hpp"
#include "rumble-kiln-engine/infra/audio/output_engine.hpp"

namespace {

constexpr std::size_t kBlock = 256;
constexpr std::size_t kSecond = 48000;

void BM_BlockRendererDefaultRack(benchmark::State& state) {
  bench::RendererRig rig = bench::make_renderer_rig();
  std::vector<float> left(kBlock), right(kBlock), drain(kBlock);
  for (auto _ : state) {
    rig.renderer->render_block(left, right);
    rig.analysis->pop(drain.data(), drain.size());
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  bench::report_audio_rate(state, kBlock);
}
BENCHMARK(BM_BlockRendererDefaultRack);

// Per iteration: a fresh renderer (not timed), 8 s of the riff, then the
// riff stopped and 60 s of silence, all through the output callback into a
// stereo f32 device buffer. Reports each phase's CPU per second of audio and
// the worst single second of the tail.
void renderer_tail(benchmark::State& state, const engine::domain::rack::RackState& rack) {
  constexpr std::size_t kMusicSeconds = 8;
  constexpr std::size_t kTailSeconds = 60;
  std::vector<float> out(2 * kBlock), drain(kBlock);
  double music_s = 0.0, tail_s = 0.0, worst_tail_s = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    bench::RendererRig rig = bench::make_renderer_rig(rack);
    auto analysis = rig.analysis;
    auto riff_playing = rig.riff_playing;
    auto source = std::make_unique<engine::infra::audio::RendererBlockSource>(std::move(rig.renderer));
    audio_core::OutputCallbackState callback(std::make_shared<audio_core::RendererCell>(std::move(source)), 2, kBlock,
                                             48000, nullptr);
    state.ResumeTiming();
    const auto second = [&] {
      const double t0 = bench::time_space::thread_cpu_seconds();
      for (std::size_t i = 0; i < kSecond; i += kBlock) {
        audio_core::fill_output_block_any(audio_core::SampleFormat::F32, out.data(), out.size(), callback);
        analysis->pop(drain.data(), drain.size());
        benchmark::DoNotOptimize(out.data());
      }
      return bench::time_space::thread_cpu_seconds() - t0;
    };
    for (std::size_t s = 0; s < kMusicSeconds; ++s) music_s += second();
    riff_playing->store(false);
    for (std::size_t s = 0; s < kTailSeconds; ++s) {
      const double t = second();
      tail_s += t;
      worst_tail_s = std::max(worst_tail_s, t);
    }
  }
  const double runs = static_cast<double>(state.iterations());
  const double music_per_s = music_s / (runs * kMusicSeconds);
  const double tail_per_s = tail_s / (runs * kTailSeconds);
  bench::report_audio_rate(state, (kMusicSeconds + kTailSeconds) * kSecond);
  state.counters["music_cpu_per_audio_s"] = music_per_s;
  state.counters["tail_cpu_per_audio_s"] = tail_per_s;
  state.counters["tail_over_music"] = music_per_s > 0.0 ? tail_per_s / music_per_s : 0.0;
  state.counters["worst_tail_second_over_music"] = music_per_s > 0.0 ? worst_tail_s / music_per_s : 0.0;
}

void BM_BlockRendererTailDefaultRack(benchmark::State& state) {
  renderer_tail(state, engine::domain::rack::default_rack_state());
}
BENCHMARK(BM_BlockRendererTailDefaultRack)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BlockRendererTailAllSixteen(benchmark::State& state) { renderer_tail(state, bench::all_sixteen_rack()); }
BENCHMARK(BM_BlockRendererTailAllSixteen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

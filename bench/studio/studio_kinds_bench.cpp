// The studio effect kinds of fx-core/studio on 1 s of 48 kHz stereo noise at
// their default parameters, as the graph runs them: the values are handed
// over and one frame processed, frame by frame. The graph phaser node (6
// stages) is measured the same way.
#include <memory>
#include <vector>

#include "bench/bench_util.hpp"
#include "base/float_state.hpp"
#include "bench/fx/time_space_bench_util.hpp"
#include "fx-core/graph/descriptors.hpp"
#include "fx-core/graph/studio.hpp"
#include "fx-core/studio/phaser.hpp"
#include "fx-core/studio/studio_effects.hpp"

namespace {

namespace fg = fx_core::graph;

constexpr std::size_t kFrames = bench::time_space::kSecond;

std::vector<float> noise(unsigned seed) { return bench::time_space::noise(kFrames, seed); }

void run_kind(benchmark::State& state, fg::NodeCode code) {
  rk::FloatStateGuard ftz;
  const fg::GraphNodeKind kind = fg::GraphNodeKind::of(code);
  const fg::StudioDescriptor d = fg::prepare_studio_descriptor(kind.code_word(), 48000.0f);
  std::vector<double> values;
  for (const auto& p : fg::static_param_descriptors(kind)) values.push_back(p.default_value);
  std::unique_ptr<fg::StudioEffect> fx = fx_core::studio::studio_folder_effect_new(d, values);
  const std::vector<float> l = noise(1), r = noise(2);
  float sink = 0.0f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      fx->apply(values);
      const auto out = fx->process(l[i], r[i], 120.0);
      sink += out.left - out.right;
    }
    benchmark::DoNotOptimize(sink);
  }
  bench::report_audio_rate(state, kFrames);
}

void BM_studio_stereo_delay(benchmark::State& s) { run_kind(s, fg::NodeCode::StereoDelay); }
void BM_studio_pattern_delay(benchmark::State& s) { run_kind(s, fg::NodeCode::PatternDelay); }
void BM_studio_deesser(benchmark::State& s) { run_kind(s, fg::NodeCode::DeEsser); }
void BM_studio_transient_shaper(benchmark::State& s) { run_kind(s, fg::NodeCode::TransientShaper); }
void BM_studio_tremolo(benchmark::State& s) { run_kind(s, fg::NodeCode::StereoMotionTremolo); }
void BM_studio_auto_pan(benchmark::State& s) { run_kind(s, fg::NodeCode::StereoMotionAutoPan); }
void BM_studio_flanger(benchmark::State& s) { run_kind(s, fg::NodeCode::Flanger); }
void BM_studio_harmonic_drive(benchmark::State& s) { run_kind(s, fg::NodeCode::HarmonicDrive); }
void BM_studio_multiband(benchmark::State& s) { run_kind(s, fg::NodeCode::Multiband); }
void BM_studio_stereo_phaser(benchmark::State& s) { run_kind(s, fg::NodeCode::StereoPhaser); }

void BM_graph_phaser_6_stages(benchmark::State& state) {
  rk::FloatStateGuard ftz;
  const std::array<float, 4> values{0.3f, 0.8f, 0.5f, 0.6f};
  fx_core::studio::GraphPhaserNode node(6, values, 48000.0f);
  const std::vector<float> l = noise(3), r = noise(4);
  float sink = 0.0f;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      node.set_params(values);
      const auto out = node.process(l[i], r[i]);
      sink += out.left - out.right;
    }
    benchmark::DoNotOptimize(sink);
  }
  bench::report_audio_rate(state, kFrames);
}

}  // namespace

BENCHMARK(BM_studio_stereo_delay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_pattern_delay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_deesser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_transient_shaper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_tremolo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_auto_pan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_flanger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_harmonic_drive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_multiband)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_studio_stereo_phaser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_graph_phaser_6_stages)->Unit(benchmark::kMillisecond);

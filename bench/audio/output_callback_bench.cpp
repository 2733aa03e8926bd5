// The output data callback's own cost: the default rack's block renderer
// driven directly, and through the callback into an i16 stereo device
// buffer (conversion, chunking, renderer hand-over). The second should stay
// within a few per cent of the first.
#include <atomic>
#include <memory>
#include <vector>

#include "audio-core/device/output_callback.hpp"
#include "bench/bench_util.hpp"
#include "bench/render/renderer_rig.hpp"
#include "rumble-kiln-engine/infra/audio/output_engine.hpp"

namespace {

using namespace engine::service::render;
constexpr std::size_t kBlock = 256;

using Rig = bench::RendererRig;
using bench::make_renderer_rig;

void BM_render_block_alone(benchmark::State& state) {
  Rig rig = make_renderer_rig();
  std::vector<float> left(kBlock), right(kBlock), drain(kBlock);
  for (auto _ : state) {
    rig.renderer->render_block(left, right);
    rig.analysis->pop(drain.data(), drain.size());
    benchmark::DoNotOptimize(left.data());
  }
  bench::report_audio_rate(state, kBlock);
}
BENCHMARK(BM_render_block_alone);

void BM_output_callback_i16(benchmark::State& state) {
  Rig rig = make_renderer_rig();
  auto analysis = rig.analysis;
  auto source = std::make_unique<engine::infra::audio::RendererBlockSource>(std::move(rig.renderer));
  audio_core::OutputCallbackState cb(std::make_shared<audio_core::RendererCell>(std::move(source)), 2, kBlock, 48000,
                                     nullptr);
  std::vector<std::int16_t> out(kBlock * 2);
  std::vector<float> drain(kBlock);
  for (auto _ : state) {
    audio_core::fill_output_block<audio_core::SampleFormat::I16>(out.data(), out.size(), cb);
    analysis->pop(drain.data(), drain.size());
    benchmark::DoNotOptimize(out.data());
  }
  bench::report_audio_rate(state, kBlock);
}
BENCHMARK(BM_output_callback_i16);

}  // namespace

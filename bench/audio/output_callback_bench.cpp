// The output data callback's own cost: the default rack's block renderer
// driven directly, and through the callback into an i16 stereo device
// buffer (conversion, chunking, renderer hand-over). The second should stay
// within a few per cent of the first.
#include <atomic>
#include <memory>
#include <vector>

#include "audio-core/device/output_callback.hpp"
#include "bench/bench_util.hpp"
#include "rumble-kiln-engine/infra/audio/output_engine.hpp"

namespace {

using namespace engine::service::render;
constexpr std::size_t kBlock = 256;

struct Rig {
  std::unique_ptr<BlockRenderer> renderer;
  std::shared_ptr<AnalysisRing> analysis;
};

Rig make_rig() {
  auto handles = sync_core::channel::snapshot_mailbox_new<RackState>(8);
  RendererLinks links{std::move(handles.taker),
                      sync_core::channel::spsc_ring_new<StereoFrame>(8192),
                      sync_core::channel::spsc_ring_new<float>(32768),
                      std::make_shared<std::atomic<bool>>(false),
                      std::make_shared<std::atomic<bool>>(true),
                      std::make_shared<std::atomic<std::uint32_t>>(0),
                      nullptr};
  auto analysis = links.analysis;
  return {block_renderer_new(48000, engine::domain::rack::default_rack_state(), std::move(links)), analysis};
}

void BM_render_block_alone(benchmark::State& state) {
  Rig rig = make_rig();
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
  Rig rig = make_rig();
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

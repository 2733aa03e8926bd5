// The block renderer with the default rack at 48 kHz in 256-frame blocks,
// playing the demo riff so every enabled module sees signal. Later modules
// show up here as their cost per second of audio.
#include <atomic>
#include <memory>
#include <vector>

#include "bench/bench_util.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/render/block_renderer.hpp"

namespace {

using namespace engine::service::render;

void BM_BlockRendererDefaultRack(benchmark::State& state) {
  constexpr std::size_t kBlock = 256;
  auto handles = sync_core::channel::snapshot_mailbox_new<RackState>(8);
  RendererLinks links{std::move(handles.taker),
                      sync_core::channel::spsc_ring_new<StereoFrame>(8192),
                      sync_core::channel::spsc_ring_new<float>(32768),
                      std::make_shared<std::atomic<bool>>(false),
                      std::make_shared<std::atomic<bool>>(true),
                      std::make_shared<std::atomic<std::uint32_t>>(0),
                      nullptr};
  auto analysis = links.analysis;
  BlockRenderer renderer(48000, engine::domain::rack::default_rack_state(), std::move(links));
  std::vector<float> left(kBlock), right(kBlock), drain(kBlock);
  for (auto _ : state) {
    renderer.render_block(left, right);
    analysis->pop(drain.data(), drain.size());
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  bench::report_audio_rate(state, kBlock);
}
BENCHMARK(BM_BlockRendererDefaultRack);

}  // namespace

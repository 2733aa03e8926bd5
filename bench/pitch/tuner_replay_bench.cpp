// The tuner's wrong-reading rate on a replayed live session: a steady E1 at
// -12 dBFS captured in 256-frame periods, rendered in 256-frame blocks
// through the block renderer, with the output stalling for 30 ms once a
// second (a busy machine); the analysis ring is drained every block and
// analysed as the program's tuner does (every 90 ms of stream time). The
// counters give the readings that were not E1 within "in tune" (3 cents),
// in per cent, and the renderer's cuts. The time is that of the whole
// replay.
#include <cmath>
#include <vector>

#include "bench/bench_util.hpp"
#include "pitch-core/tuner/analyzer.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/render/block_renderer.hpp"

namespace {

using engine::service::render::BlockRenderer;
using engine::service::render::RendererLinks;

void BM_tuner_replay_with_stalls(benchmark::State& state) {
  constexpr std::uint32_t kRate = 48000;
  constexpr std::size_t kPeriod = 256;
  constexpr std::size_t kSeconds = 20;
  constexpr std::size_t kStallBlocks = kRate * 30 / 1000 / kPeriod + 1;  // 30 ms
  constexpr std::size_t kBlocksPerSecond = kRate / kPeriod;
  double wrong_pct = 0.0, cuts = 0.0;
  for (auto _ : state) {
    auto mailbox = sync_core::channel::snapshot_mailbox_new<engine::domain::rack::RackState>(8);
    auto capture = sync_core::channel::spsc_ring_new<fx_core::stereo::StereoFrame>(8192);
    auto analysis = sync_core::channel::spsc_ring_new<float>(32768);
    auto clock = std::make_shared<engine::service::render::CaptureClock>();
    clock->period_frames.store(kPeriod);
    RendererLinks links{std::move(mailbox.taker),
                        capture,
                        analysis,
                        std::make_shared<std::atomic<bool>>(true),
                        std::make_shared<std::atomic<bool>>(false),
                        std::make_shared<std::atomic<std::uint32_t>>(0),
                        nullptr,
                        clock};
    BlockRenderer renderer(kRate, engine::domain::rack::default_rack_state(), std::move(links));
    auto tuner = pitch_core::tuner::tuner_analyzer_new(0);
    std::vector<fx_core::stereo::StereoFrame> in(kPeriod);
    std::vector<float> l(kPeriod), r(kPeriod), drained(32768);
    std::size_t t = 0, readings = 0, wrong = 0;
    for (std::size_t block = 0; block < kSeconds * kBlocksPerSecond; ++block) {
      for (auto& f : in) {
        const float v = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 41.2034 * static_cast<double>(t++) / kRate));
        f = {v, v};
      }
      capture->push(in.data(), in.size());
      // The output misses its blocks while it stalls.
      if (block % kBlocksPerSecond >= kStallBlocks || block < kBlocksPerSecond) renderer.render_block(l, r);
      drained.resize(analysis->pop(drained.data(), 32768));
      const std::int64_t before = tuner.last_analysis_ns;
      const auto now_ns = static_cast<std::int64_t>(block * kPeriod * 1'000'000'000ull / kRate);
      pitch_core::tuner::tuner_analyze_at(tuner, drained, now_ns);
      drained.resize(32768);
      if (tuner.last_analysis_ns != before && block > kBlocksPerSecond) {
        ++readings;
        const auto& n = tuner.reading.note;
        if (!tuner.reading.has_note() || n.midi != 28 || std::fabs(n.cents) > 3.0f) ++wrong;
      }
    }
    wrong_pct = readings ? 100.0 * static_cast<double>(wrong) / static_cast<double>(readings) : 0.0;
    cuts = static_cast<double>(renderer.dropped_frames());
  }
  state.counters["wrong_readings_pct"] = wrong_pct;
  state.counters["frames_cut"] = cuts;
}
BENCHMARK(BM_tuner_replay_with_stalls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

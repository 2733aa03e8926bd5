// The whole rack, every module that has a fair peer enabled at its
// defaults, and the output stage, on the demo riff in blocks of 64, 128 and
// 256 frames, beside the chain of those peers (see fair_peers.hpp: each
// module's cheapest installed LV2 peer doing its job in the rack's channel
// layout, zita-convolver's uniform level for the cab) run through lilv in
// this process, in the rack's own order. A module with no fair peer is left
// out of both sides and named in the label.
//
// Peers run at their own defaults except where those leave the effect
// doing nothing the module does. "vs_peers" is the rack's time over the
// whole peer chain's, both timed side by side as one chain each on this
// thread's CPU clock with flush-to-zero and denormals-are-zero set (as ours
// and hosts run); "realtime_factor" is seconds of audio per second of the
// rack's CPU time and "load_1m" the machine's one-minute load average at
// the end of the run, which the absolute figures depend on.
// BM_rack_peer_share times each peer alone on the same input.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_util.hpp"
#include "bench/fx/fair_peers.hpp"
#include "bench/render/renderer_rig.hpp"
#include "base/float_state.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"

namespace {

using engine::domain::catalogue::ModuleKind;

constexpr std::uint32_t kRate = 48000;

// The demo riff in whole 256-frame blocks.
const std::vector<float>& riff() {
  static const std::vector<float> r = [] {
    std::vector<float> v = engine::service::render::render_demo_riff(kRate, 0);
    v.resize(v.size() / 256 * 256);
    return v;
  }();
  return r;
}

// The rack of all sixteen without the kinds that have no fair peer.
engine::domain::rack::RackState fair_rack() {
  namespace rack = engine::domain::rack;
  auto r = bench::all_sixteen_rack();
  for (const bench::ModulePeer& p : bench::fair_peers()) {
    if (p.no_fair_peer != nullptr) rack::rack_chain_remove_and_disable(r, p.kind);
  }
  return r;
}

double load_average_1m() {
  double load = 0.0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
  }
  return load;
}

using Stages = std::vector<std::unique_ptr<bench::PeerStage>>;

// Runs `stages` in order over the stereo buffers in blocks.
void run_stages(Stages& stages, std::size_t block, std::vector<float>& left, std::vector<float>& right) {
  for (std::size_t i = 0; i < left.size(); i += block) {
    for (auto& stage : stages) stage->process(left.data() + i, right.data() + i);
  }
}

// Builds a stage per kind; false (and the benchmark skipped) when one
// cannot be built.
bool build_stages(benchmark::State& state, std::span<const ModuleKind> kinds, std::size_t block, Stages& stages) {
  for (const ModuleKind kind : kinds) {
    auto stage = std::make_unique<bench::PeerStage>(bench::fair_peer(kind).peer, kRate, block);
    if (!stage->error().empty()) {
      state.SkipWithError(stage->error().c_str());
      return false;
    }
    stages.push_back(std::move(stage));
  }
  return true;
}

// Argument: block frames.
void BM_rack_vs_peers(benchmark::State& state) {
  const auto block = static_cast<std::size_t>(state.range(0));
  const auto rack = fair_rack();
  const std::span<const ModuleKind> order(rack.chain.kinds.data(), rack.chain.length);
  Stages stages;
  if (!build_stages(state, order, block, stages)) return;
  auto chain = engine::service::chain::prepared_chain_new(kRate, rack);

  const std::vector<float>& input = riff();
  std::vector<float> left = input, right = input;
  rk::FloatStateGuard ftz;
  const auto restore = [&] {
    left = input;
    right = input;
  };
  bench::paired_ratio(
      state, "peers", 1.0,
      [&] {
        for (std::size_t i = 0; i < input.size(); i += block) {
          engine::service::chain::prepared_chain_process(chain, std::span(left).subspan(i, block),
                                                         std::span(right).subspan(i, block));
        }
        benchmark::DoNotOptimize(left.data());
      },
      restore,
      [&] {
        run_stages(stages, block, left, right);
        benchmark::DoNotOptimize(left.data());
      },
      restore);
  const double audio_s = static_cast<double>(input.size()) / kRate;
  const double ours_s = state.counters["ours_us"] * 1e-6;
  const double peers_s = state.counters["peers_us"] * 1e-6;
  state.counters["realtime_factor"] = ours_s > 0.0 ? audio_s / ours_s : 0.0;
  state.counters["peers_realtime_factor"] = peers_s > 0.0 ? audio_s / peers_s : 0.0;
  state.counters["load_1m"] = load_average_1m();
  std::string left_out;
  for (const bench::ModulePeer& p : bench::fair_peers()) {
    if (p.no_fair_peer != nullptr) {
      left_out += std::string(left_out.empty() ? "" : ", ") +
                  std::string(engine::domain::catalogue::module_descriptor(p.kind).id);
    }
  }
  state.SetLabel(std::to_string(stages.size()) + " modules vs " + std::to_string(stages.size()) + " peers, without " +
                 left_out);
}

// One peer of the chain alone (argument: the module kind) on the riff in
// 256-frame blocks.
void BM_rack_peer_share(benchmark::State& state) {
  const auto kind = static_cast<ModuleKind>(state.range(0));
  const std::string id(engine::domain::catalogue::module_descriptor(kind).id);
  if (const char* why = bench::fair_peer(kind).no_fair_peer) {
    state.SkipWithError((id + ": no fair peer: " + why).c_str());
    return;
  }
  const ModuleKind kinds[] = {kind};
  Stages stages;
  if (!build_stages(state, kinds, 256, stages)) return;
  const std::vector<float>& input = riff();
  std::vector<float> left = input, right = input;
  rk::FloatStateGuard ftz;
  for (auto _ : state) {
    state.PauseTiming();
    left = input;
    right = input;
    state.ResumeTiming();
    run_stages(stages, 256, left, right);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetLabel(id + ": " + stages[0]->label());
  bench::report_audio_rate(state, static_cast<std::int64_t>(input.size()));
}

}  // namespace

BENCHMARK(BM_rack_vs_peers)->Arg(64)->Arg(128)->Arg(256)->MinTime(1.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rack_peer_share)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);

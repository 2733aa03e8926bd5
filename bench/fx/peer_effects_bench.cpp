// Rack modules next to LV2 effects run through lilv in this process
// (yardsticks only, see README), each on 1 s of the demo riff in 256-frame
// blocks, ours at the module's defaults in the channel layout the rack runs
// it in (one channel for a mono module, both for the rest), the peer at its
// own defaults except where those do nothing the module does. Each module
// meets its fair peer (fair_peers.hpp) and the named peers other
// comparisons quote. "vs_<peer>" is our time over the peer's, both timed
// side by side in one benchmark by the thread's CPU clock with
// flush-to-zero and denormals-are-zero set. A peer that is not installed
// skips its benchmark; so does a module with no fair peer.
#include <array>
#include <string>
#include <vector>

#include "bench/bench_util.hpp"
#include "bench/fx/fair_peers.hpp"
#include "base/float_state.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"

namespace {

using bench::PeerLayout;
using engine::domain::catalogue::ModuleKind;
using engine::service::modules::ChannelKind;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 256;

struct NamedPeer {
  ModuleKind kind;
  bench::PeerPlugin peer;
};

// Peers beside the fair ones.
const std::vector<NamedPeer>& named_peers() {
  static const std::vector<NamedPeer> table = {
      {ModuleKind::kComp, {"x42", "http://gareus.org/oss/lv2/darc#stereo", PeerLayout::kStereo, {}}},
      // Stereo only: both channels' work on the module's one.
      {ModuleKind::kDrive, {"calf", "http://calf.sourceforge.net/plugins/Saturator", PeerLayout::kMid, {}}},
      {ModuleKind::kDelay, {"calf", "http://calf.sourceforge.net/plugins/VintageDelay", PeerLayout::kStereo, {}}},
      {ModuleKind::kReverb, {"calf", "http://calf.sourceforge.net/plugins/Reverb", PeerLayout::kStereo, {}}},
      {ModuleKind::kLimiter, {"x42", "http://gareus.org/oss/lv2/dpl#stereo", PeerLayout::kStereo, {}}},
      {ModuleKind::kExpander, {"lsp", "http://lsp-plug.in/plugins/lv2/expander_stereo", PeerLayout::kStereo, {}}},
      // Cheaper, doing less (see fair_peers.hpp).
      {ModuleKind::kExpander,
       {"swh", "http://plugin.org.uk/swh-plugins/se4", PeerLayout::kStereo, {{"threshold", -30}, {"ratio", 4}}}},
      {ModuleKind::kAcousticRoom, {"swh", "http://plugin.org.uk/swh-plugins/gverb", PeerLayout::kMidToStereo, {}}},
      {ModuleKind::kGate, {"zam", "urn:zamaudio:ZamGate", PeerLayout::kMid, {}}},
      {ModuleKind::kPreamp, {"zam", "urn:zamaudio:ZamTube", PeerLayout::kMid, {}}},
  };
  return table;
}

const std::vector<float>& riff() {
  static const std::vector<float> r = [] {
    std::vector<float> v = engine::service::render::render_demo_riff(kRate, 0);
    v.resize(kRate, 0.0f);  // 1 s
    return v;
  }();
  return r;
}

void run_vs_peer(benchmark::State& state, ModuleKind kind, const bench::PeerPlugin& chosen, const char* fairness) {
  const auto& d = engine::domain::catalogue::module_descriptor(kind);
  bench::PeerStage theirs(chosen, kRate, kBlock);
  if (!theirs.error().empty()) {
    state.SkipWithError(theirs.error().c_str());
    return;
  }
  state.SetLabel(std::string(d.id) + " vs " + theirs.label() + " (" + fairness + ")");
  auto ours = engine::service::modules::build_rack_module(kind, 1024, static_cast<float>(kRate));
  std::array<float, engine::domain::catalogue::kModuleValueSlots> values{};
  for (std::size_t i = 0; i < d.controls.size(); ++i) values[i] = d.controls[i].default_value;
  ours->apply_params(values, d);
  ours->reset();
  const bool mono = engine::service::modules::module_channel_kind(kind) == ChannelKind::kMono;
  const bool peer_mono = chosen.layout == PeerLayout::kMid || chosen.layout == PeerLayout::kConvolver;
  const std::vector<float>& input = riff();
  const std::size_t frames = input.size() / kBlock * kBlock;
  std::vector<float> left = input, right = input;
  rk::FloatStateGuard ftz;
  const auto restore = [&] {
    left = input;
    right = input;
  };
  bench::paired_ratio(
      state, chosen.name, 1.0,
      [&] {
        for (std::size_t i = 0; i < frames; i += kBlock) {
          if (mono) {
            ours->process_mono(std::span(left).subspan(i, kBlock));
          } else {
            ours->process_stereo(std::span(left).subspan(i, kBlock), std::span(right).subspan(i, kBlock));
          }
        }
        benchmark::DoNotOptimize(left.data());
      },
      restore,
      [&] {
        for (std::size_t i = 0; i < frames; i += kBlock) {
          if (mono && peer_mono) {
            theirs.process_mono(left.data() + i);
          } else {
            theirs.process(left.data() + i, right.data() + i);
          }
        }
        benchmark::DoNotOptimize(left.data());
      },
      restore);
}

// Argument: the module kind.
void BM_effect_vs_fair_peer(benchmark::State& state) {
  const bench::ModulePeer& p = bench::fair_peer(static_cast<ModuleKind>(state.range(0)));
  if (p.no_fair_peer != nullptr) {
    state.SkipWithError(
        (std::string(engine::domain::catalogue::module_descriptor(p.kind).id) + ": no fair peer: " + p.no_fair_peer)
            .c_str());
    return;
  }
  run_vs_peer(state, p.kind, p.peer, "fair");
}

// Argument: index into named_peers().
void BM_effect_vs_named_peer(benchmark::State& state) {
  const NamedPeer& p = named_peers()[static_cast<std::size_t>(state.range(0))];
  run_vs_peer(state, p.kind, p.peer, "named");
}

BENCHMARK(BM_effect_vs_fair_peer)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_effect_vs_named_peer)
    ->DenseRange(0, static_cast<int>(named_peers().size()) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Rack modules next to the closest LV2 effects a bass player would pick
// otherwise, run through lilv in this process (yardsticks only, see
// README): each on 1 s of the demo riff in blocks of 128 or 256 frames,
// ours at the module's defaults, the peer at its own. "vs_<peer>" is our
// time over the peer's, both timed side by side in one benchmark. A peer
// that is not installed skips its benchmark.
#include <array>
#include <string>
#include <vector>

#include "bench/bench_util.hpp"
#include "bench/fx/lv2_peer.hpp"
#include "base/float_state.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"

namespace {

using engine::domain::catalogue::ModuleKind;
using engine::service::modules::ChannelKind;

constexpr std::uint32_t kRate = 48000;

struct Peer {
  ModuleKind kind;
  const char* name;  // the counter's suffix
  const char* uri;
};

constexpr Peer kPeers[] = {
    {ModuleKind::kExpander, "lsp", "http://lsp-plug.in/plugins/lv2/expander_mono"},
    {ModuleKind::kDynamicEq, "zam", "urn:zamaudio:ZamDynamicEQ"},
    {ModuleKind::kComp, "x42", "http://gareus.org/oss/lv2/darc#mono"},
    {ModuleKind::kComp, "zam", "urn:zamaudio:ZamComp"},
    {ModuleKind::kAcousticRoom, "calf", "http://calf.sourceforge.net/plugins/Reverb"},
    {ModuleKind::kChorus, "calf", "http://calf.sourceforge.net/plugins/MultiChorus"},
    {ModuleKind::kEq, "lsp", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_mono"},
    {ModuleKind::kReverb, "calf", "http://calf.sourceforge.net/plugins/Reverb"},
    {ModuleKind::kGate, "zam", "urn:zamaudio:ZamGate"},
};

const std::vector<float>& riff() {
  static const std::vector<float> r = [] {
    std::vector<float> v = engine::service::render::render_demo_riff(kRate, 0);
    v.resize(kRate, 0.0f);  // 1 s
    return v;
  }();
  return r;
}

// state.range(0): index into kPeers; state.range(1): block frames.
void BM_effect_vs_peer(benchmark::State& state) {
  const Peer& peer = kPeers[state.range(0)];
  const auto block = static_cast<std::size_t>(state.range(1));
  const auto& d = engine::domain::catalogue::module_descriptor(peer.kind);
  state.SetLabel(std::string(d.id) + " vs " + peer.uri);
  bench::Lv2Peer theirs(peer.uri, kRate, static_cast<std::uint32_t>(block));
  if (!theirs.ok()) {
    state.SkipWithError("peer not installed");
    return;
  }
  auto ours = engine::service::modules::build_rack_module(peer.kind, 1024, static_cast<float>(kRate));
  std::array<float, engine::domain::catalogue::kModuleValueSlots> values{};
  for (std::size_t i = 0; i < d.controls.size(); ++i) values[i] = d.controls[i].default_value;
  ours->apply_params(values, d);
  ours->reset();
  const bool stereo = ours->channel_kind() == ChannelKind::kStereo;
  const std::vector<float>& input = riff();
  const std::size_t frames = input.size() / block * block;
  std::vector<float> left = input, right = input, out_l(block), out_r(block);
  rk::FloatStateGuard ftz;
  const auto restore = [&] {
    left = input;
    right = input;
  };
  bench::paired_ratio(
      state, peer.name, 1.0,
      [&] {
        for (std::size_t i = 0; i < frames; i += block) {
          if (stereo) {
            ours->process_stereo(std::span(left).subspan(i, block), std::span(right).subspan(i, block));
          } else {
            ours->process_mono(std::span(left).subspan(i, block));
          }
        }
        benchmark::DoNotOptimize(left.data());
      },
      restore,
      [&] {
        for (std::size_t i = 0; i < frames; i += block) {
          const float* in[2] = {input.data() + i, input.data() + i};
          float* out[2] = {out_l.data(), out_r.data()};
          theirs.run(std::span<const float* const>(in, stereo ? 2 : 1), std::span<float* const>(out, 2),
                     static_cast<std::uint32_t>(block));
        }
        benchmark::DoNotOptimize(out_l.data());
      },
      [] {});
}

BENCHMARK(BM_effect_vs_peer)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(std::size(kPeers)) - 1, 1), {128, 256}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

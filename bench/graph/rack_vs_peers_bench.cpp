// The whole rack, all 16 modules enabled at their defaults and the output
// stage, on the demo riff in 256-frame blocks, beside a chain of the closest
// LV2 effect to each module run through lilv in this process (yardsticks
// only, see README), in the rack's own order and channel layout:
//
// - a module the chain runs mono (gate, drive, eq, cab, preamp) gets a mono
//   effect on the mid signal, copied to both sides, as the chain does;
// - the octave module's stereo form is one voice on the mid signal, so its
//   mono peer runs that way too;
// - a stereo module gets the stereo form of its peer, or one mono instance
//   per side where the peer has no stereo form (the dynamic EQ).
//
// Peers run at their own defaults except where those leave the effect
// doing nothing the module does (see kPeers). "vs_peers" is the rack's
// time over the whole peer chain's, both timed side by side on this
// thread's CPU clock; "realtime_factor" is seconds of audio per second of
// the rack's CPU time and "load_1m" the machine's one-minute load average
// at the end of the run, which the absolute figures depend on.
// BM_rack_peer_share times each peer alone on the same input.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench/bench_util.hpp"
#include "bench/fx/lv2_peer.hpp"
#include "bench/render/renderer_rig.hpp"
#include "base/float_state.hpp"
#include "fx-core/cabinet/cabinet_ir.hpp"
#include "fx-core/cabinet/response.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"

namespace {

using engine::domain::catalogue::ModuleKind;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 256;

enum class Layout {
  kMid,       // one mono instance on (l + r) / 2, output to both sides
  kStereo,    // one stereo instance
  kMonoPair,  // one mono instance per side
};

struct PeerSetting {
  const char* symbol;
  float value;
};

struct Peer {
  ModuleKind kind;
  const char* uri;
  Layout layout;
  std::vector<PeerSetting> settings;
  bool cabinet_response = false;  // loads the cab module's default response
};

const char* const kConvolverIr = "http://gareus.org/oss/lv2/zeroconvolv#ir";

// One peer per module kind.
const std::vector<Peer>& peers() {
  static const std::vector<Peer> table = {
      {ModuleKind::kGate, "urn:zamaudio:ZamGate", Layout::kMid, {}},
      {ModuleKind::kComp, "http://gareus.org/oss/lv2/darc#stereo", Layout::kStereo, {}},
      // A saturator with drive, blend and tone filters; it has a stereo
      // form only, so it does two channels' work where the module does one.
      {ModuleKind::kDrive, "http://calf.sourceforge.net/plugins/Saturator", Layout::kMid, {}},
      // All 16 bands are off by default; five on, as the module's five
      // sections (high-pass 32 Hz, shelves at 60 Hz and 4 kHz, bells at 250
      // and 900 Hz), each one biquad (the "APO" filter mode).
      {ModuleKind::kEq,
       "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_mono",
       Layout::kMid,
       {{"ft_0", 2}, {"fm_0", 6}, {"f_0", 32},
        {"ft_1", 5}, {"fm_1", 6}, {"f_1", 60},
        {"ft_2", 1}, {"fm_2", 6}, {"f_2", 250},
        {"ft_3", 1}, {"fm_3", 6}, {"f_3", 900},
        {"ft_4", 3}, {"fm_4", 6}, {"f_4", 4000}}},
      // A pitch tracker that re-pitches the note (no octave effect ships in
      // these packages).
      {ModuleKind::kOctave, "http://gareus.org/oss/lv2/fat1", Layout::kMid, {}},
      {ModuleKind::kChorus, "http://calf.sourceforge.net/plugins/MultiChorus", Layout::kStereo, {}},
      // A zero-latency convolver, loaded with the cab module's own default
      // response.
      {ModuleKind::kCab, "http://gareus.org/oss/lv2/zeroconvolv#Mono", Layout::kMid, {}, true},
      {ModuleKind::kDelay, "http://calf.sourceforge.net/plugins/VintageDelay", Layout::kStereo, {}},
      {ModuleKind::kReverb, "http://calf.sourceforge.net/plugins/Reverb", Layout::kStereo, {}},
      {ModuleKind::kEnvelope, "http://calf.sourceforge.net/plugins/EnvelopeFilter", Layout::kStereo, {}},
      // A tube stage with a tone stack.
      {ModuleKind::kPreamp, "urn:zamaudio:ZamTube", Layout::kMid, {}},
      {ModuleKind::kLimiter, "http://gareus.org/oss/lv2/dpl#stereo", Layout::kStereo, {}},
      // Every band is off by default; the module is one dynamic bell.
      {ModuleKind::kDynamicEq, "urn:zamaudio:ZamDynamicEQ", Layout::kMonoPair, {{"togglepeak", 1}}},
      {ModuleKind::kExpander, "http://lsp-plug.in/plugins/lv2/expander_stereo", Layout::kStereo, {}},
      {ModuleKind::kAcousticRoom, "http://calf.sourceforge.net/plugins/Reverb", Layout::kStereo, {}},
      {ModuleKind::kStereoImage, "http://calf.sourceforge.net/plugins/StereoTools", Layout::kStereo, {}},
  };
  return table;
}

const Peer& peer_for(ModuleKind kind) {
  const auto& table = peers();
  return *std::find_if(table.begin(), table.end(), [&](const Peer& p) { return p.kind == kind; });
}

// The demo riff in whole blocks.
const std::vector<float>& riff() {
  static const std::vector<float> r = [] {
    std::vector<float> v = engine::service::render::render_demo_riff(kRate, 0);
    v.resize(v.size() / kBlock * kBlock);
    return v;
  }();
  return r;
}

// A mono 32-bit float WAV file holding `samples`, removed with the object.
class TempWav {
 public:
  explicit TempWav(const std::vector<float>& samples)
      : path_((std::filesystem::temp_directory_path() / ("rk-bench-cab-" + std::to_string(getpid()) + ".wav"))
                  .string()) {
    const auto u32 = [](std::ofstream& o, std::uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](std::ofstream& o, std::uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    std::ofstream o(path_, std::ios::binary);
    o.write("RIFF", 4);
    u32(o, 36 + data_bytes);
    o.write("WAVEfmt ", 8);
    u32(o, 16);
    u16(o, 3);  // IEEE float
    u16(o, 1);  // mono
    u32(o, kRate);
    u32(o, kRate * sizeof(float));
    u16(o, sizeof(float));
    u16(o, 32);
    o.write("data", 4);
    u32(o, data_bytes);
    o.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
  }
  ~TempWav() { std::filesystem::remove(path_); }
  TempWav(const TempWav&) = delete;
  TempWav& operator=(const TempWav&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const TempWav& cabinet_response_file() {
  namespace cab = fx_core::cabinet;
  static const TempWav file(cab::average_impulse_responses(cab::build_cabinet_ir(cab::CabinetVoicing::kFifteen, kRate)));
  return file;
}

// One peer in the chain: its instances and block buffers.
class PeerStage {
 public:
  explicit PeerStage(const Peer& peer) : peer_(peer) {
    const int count = peer.layout == Layout::kMonoPair ? 2 : 1;
    for (int i = 0; i < count; ++i) {
      auto p = std::make_unique<bench::Lv2Peer>(peer.uri, kRate, static_cast<std::uint32_t>(kBlock));
      if (!p->ok()) return;
      for (const PeerSetting& s : peer.settings) {
        if (!p->set(s.symbol, s.value)) {
          error_ = std::string("no control ") + s.symbol + " on " + peer.uri;
          return;
        }
      }
      if (peer.cabinet_response &&
          !p->restore({{kConvolverIr, bench::Lv2Peer::state_path(cabinet_response_file().path())},
                       {"http://gareus.org/oss/lv2/zeroconvolv#predelay", bench::Lv2Peer::state_int(0)},
                       {"http://gareus.org/oss/lv2/zeroconvolv#artificial_latency", bench::Lv2Peer::state_int(0)}})) {
        error_ = std::string("cannot load the cabinet response into ") + peer.uri;
        return;
      }
      instances_.push_back(std::move(p));
    }
  }

  // Empty when every instance is up.
  std::string error() const {
    if (!error_.empty()) return error_;
    const std::size_t wanted = peer_.layout == Layout::kMonoPair ? 2 : 1;
    return instances_.size() == wanted ? std::string() : std::string("peer not installed: ") + peer_.uri;
  }

  // One block in place.
  void process(float* left, float* right) {
    const auto n = static_cast<std::uint32_t>(kBlock);
    switch (peer_.layout) {
      case Layout::kMid: {
        for (std::size_t i = 0; i < kBlock; ++i) mid_[i] = (left[i] + right[i]) / 2.0f;
        const float* in[1] = {mid_.data()};
        float* out[1] = {out_l_.data()};
        instances_[0]->run(in, out, n);
        std::copy_n(out_l_.data(), kBlock, left);
        std::copy_n(out_l_.data(), kBlock, right);
        break;
      }
      case Layout::kStereo: {
        const float* in[2] = {left, right};
        float* out[2] = {out_l_.data(), out_r_.data()};
        instances_[0]->run(in, out, n);
        std::copy_n(out_l_.data(), kBlock, left);
        std::copy_n(out_r_.data(), kBlock, right);
        break;
      }
      case Layout::kMonoPair: {
        const float* in_l[1] = {left};
        const float* in_r[1] = {right};
        float* out_l[1] = {out_l_.data()};
        float* out_r[1] = {out_r_.data()};
        instances_[0]->run(in_l, out_l, n);
        instances_[1]->run(in_r, out_r, n);
        std::copy_n(out_l_.data(), kBlock, left);
        std::copy_n(out_r_.data(), kBlock, right);
        break;
      }
    }
  }

 private:
  const Peer& peer_;
  std::vector<std::unique_ptr<bench::Lv2Peer>> instances_;
  std::vector<float> mid_ = std::vector<float>(kBlock), out_l_ = std::vector<float>(kBlock),
                     out_r_ = std::vector<float>(kBlock);
  std::string error_;
};

double load_average_1m() {
  double load = 0.0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
  }
  return load;
}

// Runs `stages` in order over the stereo buffers in blocks.
void run_stages(std::vector<std::unique_ptr<PeerStage>>& stages, std::vector<float>& left, std::vector<float>& right) {
  for (std::size_t i = 0; i < left.size(); i += kBlock) {
    for (auto& stage : stages) stage->process(left.data() + i, right.data() + i);
  }
}

// Builds a stage per kind; false (and the benchmark skipped) when one
// cannot be built.
bool build_stages(benchmark::State& state, std::span<const ModuleKind> kinds,
                  std::vector<std::unique_ptr<PeerStage>>& stages) {
  for (const ModuleKind kind : kinds) {
    auto stage = std::make_unique<PeerStage>(peer_for(kind));
    if (const std::string e = stage->error(); !e.empty()) {
      state.SkipWithError(e.c_str());
      return false;
    }
    stages.push_back(std::move(stage));
  }
  return true;
}

void BM_rack_vs_peers(benchmark::State& state) {
  const auto rack = bench::all_sixteen_rack();
  const std::span<const ModuleKind> order(rack.chain.kinds.data(), rack.chain.length);
  std::vector<std::unique_ptr<PeerStage>> stages;
  if (!build_stages(state, order, stages)) return;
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
        for (std::size_t i = 0; i < input.size(); i += kBlock) {
          engine::service::chain::prepared_chain_process(chain, std::span(left).subspan(i, kBlock),
                                                         std::span(right).subspan(i, kBlock));
        }
        benchmark::DoNotOptimize(left.data());
      },
      restore,
      [&] {
        run_stages(stages, left, right);
        benchmark::DoNotOptimize(left.data());
      },
      restore);
  const double audio_s = static_cast<double>(input.size()) / kRate;
  const double ours_s = state.counters["ours_us"] * 1e-6;
  const double peers_s = state.counters["peers_us"] * 1e-6;
  state.counters["realtime_factor"] = ours_s > 0.0 ? audio_s / ours_s : 0.0;
  state.counters["peers_realtime_factor"] = peers_s > 0.0 ? audio_s / peers_s : 0.0;
  state.counters["load_1m"] = load_average_1m();
  state.SetLabel(std::to_string(stages.size()) + " modules vs " + std::to_string(stages.size()) + " peers, " +
                 std::to_string(input.size() / kBlock) + " blocks");
}

// One peer of the chain alone (argument: the module kind) on the riff.
void BM_rack_peer_share(benchmark::State& state) {
  const auto kind = static_cast<ModuleKind>(state.range(0));
  const ModuleKind kinds[] = {kind};
  std::vector<std::unique_ptr<PeerStage>> stages;
  if (!build_stages(state, kinds, stages)) return;
  const std::vector<float>& input = riff();
  std::vector<float> left = input, right = input;
  rk::FloatStateGuard ftz;
  for (auto _ : state) {
    state.PauseTiming();
    left = input;
    right = input;
    state.ResumeTiming();
    run_stages(stages, left, right);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetLabel(std::string(engine::domain::catalogue::module_descriptor(kind).id) + ": " + peer_for(kind).uri);
  bench::report_audio_rate(state, static_cast<std::int64_t>(input.size()));
}

}  // namespace

BENCHMARK(BM_rack_vs_peers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rack_peer_share)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);

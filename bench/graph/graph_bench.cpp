// The processing graph's own per-frame work and its overhead over a heavy
// effect called directly, and the whole rack with all 16 modules at 48 kHz
// in 256-frame blocks with each module's share.
#include <array>
#include <chrono>
#include <random>
#include <string>
#include <span>
#include <vector>

#include "bench/bench_util.hpp"
#include "bench/render/renderer_rig.hpp"
#include "base/float_state.hpp"
#include "fx-core/graph/compile.hpp"
#include "fx-core/graph/single.hpp"
#include "fx-core/envelope/dynamic_eq.hpp"
#include "fx-core/envelope/envelope_filter.hpp"
#include "fx-core/reverb/room.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"

namespace {

namespace graph = fx_core::graph;

constexpr std::size_t kFrames = 48000;
constexpr std::size_t kBlock = 256;
// About one second in whole blocks.
constexpr std::size_t kRackFrames = (kFrames / kBlock) * kBlock;

std::vector<float> noise(std::size_t n, unsigned seed, float amplitude) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-amplitude, amplitude);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// A chain of 16 level-and-balance nodes: 32 parameters, all gliding, so
// every frame pays a smoothing step per parameter and the edge sum, clamps
// and dispatch per node. `ns_per_param` is the whole cost per parameter per
// frame, per-node work included (the nodes' own arithmetic is two
// products), an upper bound on the smoothing and clamps alone.
void BM_graph_per_param_overhead(benchmark::State& state) {
  graph::GraphDocument doc = graph::graph_document_new();
  constexpr graph::NodeId kNodes = 16;
  for (graph::NodeId id = 1; id <= kNodes; ++id) {
    graph::DocumentNode n;
    n.id = id;
    n.kind = graph::GraphNodeKind::of(graph::NodeCode::LevelBalance);
    doc.nodes.push_back(graph::graph_node_connect(std::move(n), id - 1, 1.0));
  }
  doc.output = kNodes;
  auto rt = graph::build_graph_runtime(doc, 48000.0f).value();
  const auto input = noise(2 * kFrames, 3, 0.5f);
  rk::FloatStateGuard ftz;
  bool up = true;
  for (auto _ : state) {
    for (graph::NodeId id = 1; id <= kNodes; ++id) {
      graph::graph_set_param(rt, id, 0, up ? 4.0 : 0.0);
      graph::graph_set_param(rt, id, 1, up ? 1.0 : -1.0);
    }
    up = !up;
    float acc = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i)
      acc += graph::graph_process_frame(rt, input[2 * i], input[2 * i + 1]).left;
    benchmark::DoNotOptimize(acc);
  }
  bench::report_audio_rate(state, kFrames);
  // Parameter-frames in units of 1e9, so the inverted rate reads in ns.
  state.counters["ns_per_param"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * 2 * kNodes / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One effect through its rack graph and called directly, timed side by
// side in each iteration: `direct` hands the values over every frame, as a
// graph without skipping would; `bare` hands them over once and only
// processes. `graph_over_direct` and `graph_over_bare` are the ratios of
// the times, and `ns_per_param` the graph's own work (smoothing, sums,
// clamps, dispatch) per parameter per frame over `direct`.
template <class Direct, class Bare>
void compare_with_direct(benchmark::State& state, graph::NodeCode code, Direct direct, Bare bare) {
  auto g =
      graph::single_effect_graph_new(code, graph::static_param_descriptors(graph::GraphNodeKind::of(code)), 48000.0f);
  const std::size_t params = g.controls.size();
  const auto input = noise(2 * kFrames, 5, 0.3f);
  rk::FloatStateGuard ftz;
  double graph_s = 0.0;
  double direct_s = 0.0;
  double bare_s = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    float acc = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i)
      acc += graph::graph_process_frame(g.runtime, input[2 * i], input[2 * i + 1]).left;
    const auto t1 = std::chrono::steady_clock::now();
    acc += direct(input);
    const auto t2 = std::chrono::steady_clock::now();
    acc += bare(input);
    const auto t3 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(acc);
    graph_s += std::chrono::duration<double>(t1 - t0).count();
    direct_s += std::chrono::duration<double>(t2 - t1).count();
    bare_s += std::chrono::duration<double>(t3 - t2).count();
  }
  bench::report_audio_rate(state, kFrames);
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["graph_over_direct"] = graph_s / direct_s;
  state.counters["graph_over_bare"] = graph_s / bare_s;
  state.counters["ns_per_param"] = (graph_s - direct_s) * 1e9 / (frames * static_cast<double>(params));
  state.counters["graph_ms_per_s"] = graph_s * 1000.0 / (frames / bench::kSampleRate);
}

void BM_graph_vs_direct_acoustic_room(benchmark::State& state) {
  namespace rv = fx_core::reverb;
  const auto p = rv::acoustic_room_defaults();
  rv::RoomReverb room = rv::acoustic_room_new(rv::room_layout(48000.0f).value(), p);
  rv::RoomReverb bare = rv::acoustic_room_new(rv::room_layout(48000.0f).value(), p);
  compare_with_direct(
      state, graph::NodeCode::AcousticRoom,
      [&](const std::vector<float>& input) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kFrames; ++i) {
          rv::acoustic_room_set_params(room, p);
          acc += rv::room_process(room, input[2 * i], input[2 * i + 1]).left;
        }
        return acc;
      },
      [&](const std::vector<float>& input) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kFrames; ++i) acc += rv::room_process(bare, input[2 * i], input[2 * i + 1]).left;
        return acc;
      });
}

void BM_graph_vs_direct_envelope_filter(benchmark::State& state) {
  namespace env = fx_core::envelope;
  const auto p = env::envelope_filter_defaults();
  env::EnvelopeFilter f = env::envelope_filter_new(p, 48000.0f);
  env::EnvelopeFilter bare = env::envelope_filter_new(p, 48000.0f);
  compare_with_direct(
      state, graph::NodeCode::EnvelopeFilter,
      [&](const std::vector<float>& input) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kFrames; ++i) {
          env::envelope_filter_apply_params(f, p);
          acc += env::envelope_filter_process(f, input[2 * i], input[2 * i + 1]).left;
        }
        return acc;
      },
      [&](const std::vector<float>& input) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kFrames; ++i)
          acc += env::envelope_filter_process(bare, input[2 * i], input[2 * i + 1]).left;
        return acc;
      });
}

void BM_graph_vs_direct_dynamic_eq(benchmark::State& state) {
  namespace env = fx_core::envelope;
  const auto p = env::dynamic_eq_defaults();
  env::DynamicEq eq = env::dynamic_eq_new(p, 48000.0f);
  env::DynamicEq bare = env::dynamic_eq_new(p, 48000.0f);
  compare_with_direct(
      state, graph::NodeCode::DynamicEq,
      [&](const std::vector<float>& input) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kFrames; ++i) {
          env::dynamic_eq_apply_params(eq, p);
          acc += env::dynamic_eq_process(eq, input[2 * i], input[2 * i + 1]).left;
        }
        return acc;
      },
      [&](const std::vector<float>& input) {
        float acc = 0.0f;
        for (std::size_t i = 0; i < kFrames; ++i)
          acc += env::dynamic_eq_process(bare, input[2 * i], input[2 * i + 1]).left;
        return acc;
      });
}

using engine::domain::catalogue::ModuleKind;

// The rack of all 16 modules, enabled at their defaults, and the output
// stage, in 256-frame blocks.
void BM_rack_all_sixteen_modules(benchmark::State& state) {
  auto chain = engine::service::chain::prepared_chain_new(48000, bench::all_sixteen_rack());
  auto left = noise(kRackFrames, 7, 0.4f);
  std::vector<float> right = left;
  rk::FloatStateGuard ftz;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kRackFrames; i += kBlock) {
      engine::service::chain::prepared_chain_process(chain, std::span(left).subspan(i, kBlock),
                                                     std::span(right).subspan(i, kBlock));
    }
    benchmark::DoNotOptimize(left.data());
  }
  bench::report_audio_rate(state, kRackFrames);
}

// One module alone, at its defaults, in 256-frame blocks of the layout the
// chain gives it (stereo for Stereo and Either kinds): its share of the
// whole rack.
void BM_rack_module_share(benchmark::State& state) {
  const auto kind = static_cast<ModuleKind>(state.range(0));
  const auto& d = engine::domain::catalogue::module_descriptor(kind);
  auto module = engine::service::modules::build_rack_module(kind, 1024, 48000.0f);
  std::array<float, engine::domain::catalogue::kModuleValueSlots> values{};
  for (std::size_t i = 0; i < d.controls.size(); ++i) values[i] = d.controls[i].default_value;
  module->apply_params(values, d);
  module->reset();
  auto left = noise(kRackFrames, 9, 0.4f);
  std::vector<float> right = left;
  const bool mono = module->channel_kind() == engine::service::modules::ChannelKind::kMono;
  rk::FloatStateGuard ftz;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kRackFrames; i += kBlock) {
      if (mono) {
        module->process_mono(std::span(left).subspan(i, kBlock));
      } else {
        module->process_stereo(std::span(left).subspan(i, kBlock), std::span(right).subspan(i, kBlock));
      }
    }
    benchmark::DoNotOptimize(left.data());
  }
  state.SetLabel(std::string(d.id));
  bench::report_audio_rate(state, kRackFrames);
}

// A module with a mono and a stereo path (arguments: its kind, and 1 to set
// its "engine" choice to Studio), else at its defaults: 1 s of mono audio
// through process_mono beside a stereo pair (that audio and another) through
// process_stereo, in 256-frame blocks. "vs_stereo" is the mono path's cost
// over the stereo path's.
void BM_module_mono_vs_stereo(benchmark::State& state) {
  const auto kind = static_cast<ModuleKind>(state.range(0));
  const auto& d = engine::domain::catalogue::module_descriptor(kind);
  std::array<float, engine::domain::catalogue::kModuleValueSlots> values{};
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    values[i] = d.controls[i].default_value;
    if (state.range(1) != 0 && d.controls[i].key == "engine") values[i] = 1.0f;
  }
  auto mono_module = engine::service::modules::build_rack_module(kind, 1024, 48000.0f);
  auto stereo_module = engine::service::modules::build_rack_module(kind, 1024, 48000.0f);
  for (auto* m : {mono_module.get(), stereo_module.get()}) {
    m->apply_params(values, d);
    m->reset();
  }
  const auto input = noise(kRackFrames, 9, 0.4f);
  const auto other = noise(kRackFrames, 10, 0.4f);
  std::vector<float> mono = input, left = input, right = other;
  rk::FloatStateGuard ftz;
  const auto restore = [&] {
    mono = input;
    left = input;
    right = other;
  };
  bench::paired_ratio(
      state, "stereo", 1.0,
      [&] {
        for (std::size_t i = 0; i < kRackFrames; i += kBlock)
          mono_module->process_mono(std::span(mono).subspan(i, kBlock));
        benchmark::DoNotOptimize(mono.data());
      },
      restore,
      [&] {
        for (std::size_t i = 0; i < kRackFrames; i += kBlock) {
          stereo_module->process_stereo(std::span(left).subspan(i, kBlock), std::span(right).subspan(i, kBlock));
        }
        benchmark::DoNotOptimize(left.data());
      },
      restore);
  state.SetLabel(std::string(d.id) + (state.range(1) != 0 ? " studio" : ""));
}

}  // namespace

BENCHMARK(BM_module_mono_vs_stereo)
    ->Args({static_cast<int>(ModuleKind::kComp), 0})
    ->Args({static_cast<int>(ModuleKind::kOctave), 0})
    ->Args({static_cast<int>(ModuleKind::kOctave), 1})
    ->Args({static_cast<int>(ModuleKind::kEnvelope), 0})
    ->Args({static_cast<int>(ModuleKind::kEnvelope), 1})
    ->Args({static_cast<int>(ModuleKind::kDynamicEq), 0})
    ->Args({static_cast<int>(ModuleKind::kExpander), 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_graph_per_param_overhead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_graph_vs_direct_acoustic_room)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_graph_vs_direct_envelope_filter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_graph_vs_direct_dynamic_eq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rack_all_sixteen_modules)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rack_module_share)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);

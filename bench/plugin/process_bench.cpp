// The plug-in's process call through its ABI table against the prepared
// chain called directly on the same 64-frame blocks (the live players'
// buffer); the difference is the shell's overhead per block (target: under
// 2 us with no parameter changes). With automation, every automated
// parameter gets a new value each block; two more runs split that cost: the
// same 20 parameters written with one unchanging value each block (the
// intake's own cost), and written once and then left (the rack at those
// settings, with no automation).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_util.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln/plugin/component.hpp"

namespace {

namespace abi = rumble_kiln::plugin::abi;
constexpr int kFrames = 64;

std::vector<float> sine_block() {
  std::vector<float> s(kFrames);
  for (int i = 0; i < kFrames; ++i) s[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.0072f * static_cast<float>(i));
  return s;
}

// Host parameter queues with one point each, for `count` ids.
struct Automation final : abi::IParameterChanges {
  struct Queue final : abi::IParamValueQueue {
    abi::ParamID id = 0;
    double value = 0.5;
    abi::tresult queryInterface(const abi::TUID, void**) override { return abi::kNoInterface; }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    abi::ParamID getParameterId() override { return id; }
    std::int32_t getPointCount() override { return 1; }
    abi::tresult getPoint(std::int32_t, std::int32_t* offset, abi::ParamValue* v) override {
      *offset = 0;
      *v = value;
      return abi::kResultOk;
    }
    abi::tresult addPoint(std::int32_t, abi::ParamValue, std::int32_t*) override { return abi::kResultFalse; }
  };
  std::vector<Queue> queues;
  abi::tresult queryInterface(const abi::TUID, void**) override { return abi::kNoInterface; }
  std::uint32_t addRef() override { return 1; }
  std::uint32_t release() override { return 1; }
  std::int32_t getParameterCount() override { return static_cast<std::int32_t>(queues.size()); }
  abi::IParamValueQueue* getParameterData(std::int32_t i) override { return &queues[static_cast<std::size_t>(i)]; }
  abi::IParamValueQueue* addParameterData(const abi::ParamID*, std::int32_t*) override { return nullptr; }
};

enum AutomationMode : std::int64_t { kMoving = 0, kHeld = 1, kSetOnce = 2 };

// state.range(0): automated parameters per block (0 = none); state.range(1):
// how their values move (AutomationMode).
void BM_PluginProcessThroughAbi(benchmark::State& state) {
  auto* component = rumble_kiln::plugin::PluginComponent::create();
  void* raw = nullptr;
  component->queryInterface(reinterpret_cast<const char*>(abi::kIAudioProcessorIid.bytes), &raw);
  auto* processor = static_cast<abi::IAudioProcessor*>(raw);
  abi::ProcessSetup setup{0, abi::kSample32, kFrames, 48000.0};
  processor->setupProcessing(&setup);
  component->setActive(1);
  processor->setProcessing(1);
  const std::vector<float> input = sine_block();
  std::vector<float> in_l = input, in_r = input, out_l(kFrames), out_r(kFrames);
  float* in_ptrs[2] = {in_l.data(), in_r.data()};
  float* out_ptrs[2] = {out_l.data(), out_r.data()};
  abi::AudioBusBuffers in{};
  in.numChannels = 2;
  in.channelBuffers32 = in_ptrs;
  abi::AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers32 = out_ptrs;
  abi::ProcessData data{};
  data.symbolicSampleSize = abi::kSample32;
  data.numSamples = kFrames;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &in;
  data.outputs = &out;
  Automation automation;
  // Spread over the rack: gate threshold and release, comp threshold, ratio
  // and attack, drive amount and tone, the four EQ bands, cab voicing and
  // level, preamp gain, grit and bass, the master level, the limiter module's
  // threshold, the peak guard's ceiling and release (gate, drive and the
  // limiter module are off in the default rack; adapters follow them anyway).
  const abi::ParamID ids[20] = {1, 2, 5, 6, 7, 12, 13, 17, 18, 19, 20, 30, 31, 49, 50, 51, 56, 59, 98, 99};
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    automation.queues.push_back({});
    automation.queues.back().id = ids[i];
  }
  if (state.range(0) > 0) data.inputParameterChanges = &automation;
  const auto mode = static_cast<AutomationMode>(state.range(1));
  if (mode != kMoving) {
    for (auto& q : automation.queues) q.value = 0.5;
  }
  if (mode == kSetOnce) {
    processor->process(&data);
    data.inputParameterChanges = nullptr;
  }
  double v = 0.0;
  const auto block = [&] {
    if (mode == kMoving) {
      v = v > 0.9 ? 0.1 : v + 0.01;
      for (auto& q : automation.queues) q.value = v;
    }
    processor->process(&data);
    benchmark::DoNotOptimize(out_l.data());
  };
  // Ten sweeps before timing: each repetition builds a new plug-in, whose
  // first blocks touch its memory for the first time.
  for (int i = 0; i < 810; ++i) block();
  for (auto _ : state) block();
  bench::report_audio_rate(state, kFrames);
  processor->setProcessing(0);
  component->setActive(0);
  processor->release();
  component->release();
}
BENCHMARK(BM_PluginProcessThroughAbi)
    ->ArgNames({"params", "mode"})
    ->Args({0, kMoving})
    ->Args({1, kMoving})
    ->Args({20, kMoving})
    ->Args({20, kHeld})
    ->Args({20, kSetOnce});

void BM_PreparedChainDirect(benchmark::State& state) {
  auto chain = engine::service::chain::prepared_chain_new(48000, engine::domain::rack::default_rack_state());
  const std::vector<float> input = sine_block();
  std::vector<float> left(kFrames), right(kFrames);
  for (auto _ : state) {
    left = input;  // the shell copies the input into the outputs as well
    right = input;
    engine::service::chain::prepared_chain_process(chain, left, right);
    benchmark::DoNotOptimize(left.data());
  }
  bench::report_audio_rate(state, kFrames);
}
BENCHMARK(BM_PreparedChainDirect);

}  // namespace

// The plug-in's process call through its ABI table against the prepared
// chain called directly on the same 256-frame blocks; the difference is the
// shell's overhead per block (target: under 2 us with no parameter changes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_util.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln/plugin/component.hpp"

namespace {

namespace abi = rumble_kiln::plugin::abi;
constexpr int kFrames = 256;

std::vector<float> sine_block() {
  std::vector<float> s(kFrames);
  for (int i = 0; i < kFrames; ++i) s[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.0072f * static_cast<float>(i));
  return s;
}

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
  for (auto _ : state) {
    processor->process(&data);
    benchmark::DoNotOptimize(out_l.data());
  }
  bench::report_audio_rate(state, kFrames);
  processor->setProcessing(0);
  component->setActive(0);
  processor->release();
  component->release();
}
BENCHMARK(BM_PluginProcessThroughAbi);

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

// The plug-in's process call through its ABI table against the prepared
// chain called directly on the same 64-frame blocks (the live players'
// buffer); the difference is the shell's overhead per block (target: under
// 2 us with no parameter changes). With automation, every automated
// parameter gets a new value each block; two more runs split that cost: the
// same 20 parameters written with one unchanging value each block (the
// intake's own cost), and written once and then left (the rack at those
// settings, with no automation). The automation target is read from one
// more run that times twenty moving parameters and none side by side.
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

// One plug-in, set up and processing, fed 64-frame blocks of a sine with
// `params` automated parameters moving as `mode` says.
class PluginUnderTest {
 public:
  PluginUnderTest(std::int64_t params, AutomationMode mode)
      : component_(rumble_kiln::plugin::PluginComponent::create()), mode_(mode) {
    void* raw = nullptr;
    component_->queryInterface(reinterpret_cast<const char*>(abi::kIAudioProcessorIid.bytes), &raw);
    processor_ = static_cast<abi::IAudioProcessor*>(raw);
    abi::ProcessSetup setup{0, abi::kSample32, kFrames, 48000.0};
    processor_->setupProcessing(&setup);
    component_->setActive(1);
    processor_->setProcessing(1);
    in_.numChannels = 2;
    in_.channelBuffers32 = in_ptrs_;
    out_.numChannels = 2;
    out_.channelBuffers32 = out_ptrs_;
    data_.symbolicSampleSize = abi::kSample32;
    data_.numSamples = kFrames;
    data_.numInputs = 1;
    data_.numOutputs = 1;
    data_.inputs = &in_;
    data_.outputs = &out_;
    // Spread over the rack: gate threshold and release, comp threshold,
    // ratio and attack, drive amount and tone, the four EQ bands, cab
    // voicing and level, preamp gain, grit and bass, the master level, the
    // limiter module's threshold, the peak guard's ceiling and release
    // (gate, drive and the limiter module are off in the default rack;
    // adapters follow them anyway).
    const abi::ParamID ids[20] = {1, 2, 5, 6, 7, 12, 13, 17, 18, 19, 20, 30, 31, 49, 50, 51, 56, 59, 98, 99};
    for (std::int64_t i = 0; i < params; ++i) {
      automation_.queues.push_back({});
      automation_.queues.back().id = ids[i];
    }
    if (params > 0) data_.inputParameterChanges = &automation_;
    if (mode != kMoving) {
      for (auto& q : automation_.queues) q.value = 0.5;
    }
    if (mode == kSetOnce) {
      processor_->process(&data_);
      data_.inputParameterChanges = nullptr;
    }
    // Ten sweeps: a new plug-in's first blocks touch its memory for the
    // first time.
    for (int i = 0; i < 10 * kSweep; ++i) block();
  }
  ~PluginUnderTest() {
    processor_->setProcessing(0);
    component_->setActive(0);
    processor_->release();
    component_->release();
  }
  PluginUnderTest(const PluginUnderTest&) = delete;
  PluginUnderTest& operator=(const PluginUnderTest&) = delete;

  // Blocks per sweep of a moving value from 0.1 to 0.9.
  static constexpr int kSweep = 81;

  void block() {
    if (mode_ == kMoving) {
      value_ = value_ > 0.9 ? 0.1 : value_ + 0.01;
      for (auto& q : automation_.queues) q.value = value_;
    }
    processor_->process(&data_);
    benchmark::DoNotOptimize(out_l_.data());
  }

 private:
  rumble_kiln::plugin::PluginComponent* component_;
  abi::IAudioProcessor* processor_ = nullptr;
  AutomationMode mode_;
  std::vector<float> in_l_ = sine_block(), in_r_ = sine_block(), out_l_ = std::vector<float>(kFrames),
                     out_r_ = std::vector<float>(kFrames);
  float* in_ptrs_[2] = {in_l_.data(), in_r_.data()};
  float* out_ptrs_[2] = {out_l_.data(), out_r_.data()};
  abi::AudioBusBuffers in_{};
  abi::AudioBusBuffers out_{};
  abi::ProcessData data_{};
  Automation automation_;
  double value_ = 0.0;
};

// state.range(0): automated parameters per block (0 = none); state.range(1):
// how their values move (AutomationMode).
void BM_PluginProcessThroughAbi(benchmark::State& state) {
  PluginUnderTest plugin(state.range(0), static_cast<AutomationMode>(state.range(1)));
  for (auto _ : state) plugin.block();
  bench::report_audio_rate(state, kFrames);
}
BENCHMARK(BM_PluginProcessThroughAbi)
    ->ArgNames({"params", "mode"})
    ->Args({0, kMoving})
    ->Args({1, kMoving})
    ->Args({20, kMoving})
    ->Args({20, kHeld})
    ->Args({20, kSetOnce});

// Twenty moving parameters against none, the two plug-ins timed in
// alternating sweeps in one benchmark, so that both see the same machine
// load: "vs_default" is the automated block's cost over the default rack's.
void BM_PluginAutomationVsDefault(benchmark::State& state) {
  PluginUnderTest automated(20, kMoving);
  PluginUnderTest still(0, kMoving);
  const auto sweep = [](PluginUnderTest& plugin) {
    for (int i = 0; i < PluginUnderTest::kSweep; ++i) plugin.block();
  };
  bench::paired_ratio(
      state, "default", PluginUnderTest::kSweep, [&] { sweep(automated); }, [&] { sweep(still); });
}
BENCHMARK(BM_PluginAutomationVsDefault)->Unit(benchmark::kMillisecond);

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

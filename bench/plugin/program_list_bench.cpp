// A host filling its program menu from a bank of 2,000 user voices: the
// list's info, then every program's name and its three attributes, 2,032
// programs in all. "afresh" lists the bank folder on every call (read,
// filter, lower-case, sort), as each call did before listings were reused;
// "component" is the plug-in's own calls, which reuse the listing while the
// folder is unchanged (one stat of the folder per call).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bench/state/bench_bank.hpp"
#include "rumble-kiln/plugin/component.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace {

namespace fs = std::filesystem;
namespace abi = rumble_kiln::plugin::abi;
namespace state = rumble_kiln::state;

constexpr int kVoices = 2000;
constexpr int kPrograms = 32 + kVoices;

// The bank is left to settle (a listing is reused only once the folder's
// last change lies two seconds back) before the first measurement.
void big_bank() {
  static bench_state::BenchBank bank(kVoices);
  static const bool settled = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    return true;
  }();
  (void)settled;
  bank.use();
}

constexpr const char* kAttributes[] = {"Style", "Category", "Instrument"};

void BM_ProgramNamesAndInfos2000_afresh(benchmark::State& s) {
  big_bank();
  const fs::path folder = state::presets_dir();
  for (auto _ : s) {
    std::size_t chars = 0;
    auto count = state::list_voice_bank_afresh(folder);
    if (!count || count->size() != kVoices) s.SkipWithError("listing failed");
    for (int index = 32; index < kPrograms; ++index) {
      // getProgramName, then getProgramInfo for each attribute: one listing each.
      for (int call = 0; call < 1 + 3; ++call) {
        auto listed = state::list_voice_bank_afresh(folder);
        chars += (*listed)[static_cast<std::size_t>(index - 32)].name.size();
      }
    }
    benchmark::DoNotOptimize(chars);
  }
}
BENCHMARK(BM_ProgramNamesAndInfos2000_afresh)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ProgramNamesAndInfos2000_component(benchmark::State& s) {
  big_bank();
  rumble_kiln::plugin::PluginComponent* component = rumble_kiln::plugin::PluginComponent::create();
  abi::IUnitInfo* units = component;
  for (auto _ : s) {
    abi::ProgramListInfo info{};
    if (units->getProgramListInfo(0, &info) != abi::kResultOk || info.programCount != kPrograms) {
      s.SkipWithError("list info failed");
    }
    for (int index = 0; index < kPrograms; ++index) {
      abi::String128 name{};
      if (units->getProgramName(0, index, name) != abi::kResultOk) s.SkipWithError("name failed");
      for (const char* attribute : kAttributes) {
        abi::String128 value{};
        if (units->getProgramInfo(0, index, attribute, value) != abi::kResultOk) s.SkipWithError("info failed");
      }
      benchmark::DoNotOptimize(name);
    }
  }
  component->release();
}
BENCHMARK(BM_ProgramNamesAndInfos2000_component)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

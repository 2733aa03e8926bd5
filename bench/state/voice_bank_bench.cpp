// The voice bank with 1,000 user voices: listing the folder (read, filter,
// lower-case, sort) and building the editor's voice list (factory voices
// plus the listing). Both run on the GUI thread after every save, import and
// delete (the folder is listed afresh here each time: it was just
// changed).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/state/bench_bank.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace {

namespace fs = std::filesystem;
namespace state = rumble_kiln::state;

void bank() {
  static bench_state::BenchBank voices(1000);
  voices.use();
}

void BM_ListVoiceBank1000(benchmark::State& s) {
  bank();
  const fs::path folder = state::presets_dir();
  for (auto _ : s) {
    auto listed = state::list_voice_bank_afresh(folder);
    if (!listed || listed->size() != 1000) s.SkipWithError("listing failed");
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_ListVoiceBank1000)->Unit(benchmark::kMillisecond);

void BM_BuildVoiceListing1000(benchmark::State& s) {
  bank();
  for (auto _ : s) {
    auto listing = state::build_voice_listing();
    if (listing.size() != 1032) s.SkipWithError("listing failed");
    benchmark::DoNotOptimize(listing);
  }
}
BENCHMARK(BM_BuildVoiceListing1000)->Unit(benchmark::kMillisecond);

}  // namespace

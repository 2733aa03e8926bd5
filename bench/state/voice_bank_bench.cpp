// The voice bank with 1,000 user voices: listing the folder (read, filter,
// lower-case, sort) and building the editor's voice list (factory voices
// plus the listing). Both run on the GUI thread after every save, import and
// delete, and the plug-in lists the bank on every program-list call.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rumble-kiln-engine/domain/preset/document.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace {

namespace fs = std::filesystem;
namespace state = rumble_kiln::state;
namespace preset = engine::domain::preset;

// A data folder holding 1,000 voice files with mixed-case and accented
// names, for the life of the benchmark process.
class ThousandVoices {
 public:
  ThousandVoices() {
    std::string pattern = (fs::temp_directory_path() / "rk-bench-bank-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    ::setenv("RUMBLE_KILN_DATA_HOME", root_.c_str(), 1);
    const fs::path bank = state::presets_dir();
    fs::create_directories(bank);
    static const char* kStems[] = {"Deep Dub", "slap", "\xC3\x89tude", "Warm Fingers", "ROCK", "\xC3\xA9" "cho"};
    const std::string bytes = preset::preset_document_json(
        preset::preset_from_rack_state(engine::domain::rack::default_rack_state(), "Bench"));
    for (int i = 0; i < 1000; ++i) {
      const std::string name = std::string(kStems[i % 6]) + " " + std::to_string(i * 7919 % 1000);
      std::ofstream(bank / (name + ".rkpreset.json"), std::ios::binary) << bytes;
    }
  }
  ~ThousandVoices() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

ThousandVoices& bank() {
  static ThousandVoices voices;
  return voices;
}

void BM_ListVoiceBank1000(benchmark::State& s) {
  bank();
  const fs::path folder = state::presets_dir();
  for (auto _ : s) {
    auto listed = state::list_voice_bank(folder);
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

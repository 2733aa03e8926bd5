#pragma once
// A data folder holding `voices` voice files with mixed-case and accented
// names, for the life of the benchmark process. use() points
// RUMBLE_KILN_DATA_HOME at it (a benchmark of another bank may have moved it).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rumble-kiln-engine/domain/preset/document.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace bench_state {

class BenchBank {
 public:
  explicit BenchBank(int voices) {
    namespace fs = std::filesystem;
    namespace preset = engine::domain::preset;
    std::string pattern = (fs::temp_directory_path() / "rk-bench-bank-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    use();
    const fs::path bank = rumble_kiln::state::presets_dir();
    fs::create_directories(bank);
    static const char* kStems[] = {"Deep Dub",
                                   "slap",
                                   "\xC3\x89tude",
                                   "Warm Fingers",
                                   "ROCK",
                                   "\xC3\xA9"
                                   "cho"};
    const std::string bytes = preset::preset_document_json(
        preset::preset_from_rack_state(engine::domain::rack::default_rack_state(), "Bench"));
    for (int i = 0; i < voices; ++i) {
      const std::string name = std::string(kStems[i % 6]) + " " + std::to_string(i * 7919 % voices);
      std::ofstream(bank / (name + ".rkpreset.json"), std::ios::binary) << bytes;
    }
  }
  ~BenchBank() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void use() const { ::setenv("RUMBLE_KILN_DATA_HOME", root_.c_str(), 1); }
  BenchBank(const BenchBank&) = delete;
  BenchBank& operator=(const BenchBank&) = delete;

 private:
  std::filesystem::path root_;
};

}  // namespace bench_state

/*
 * Feeds each file of two data folders to check_voice_file_bytes and expects it to report no
 * failure.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "rumble-kiln-engine/fuzz/voice_file_check.hpp"
#include "rumble-kiln-engine/tests/preset/temp_folder.hpp"

namespace {

// Every seed of the fuzz target and every hostile file found so far.
TEST(VoiceFileCorpus, hostile_and_seed_files_fail_cleanly_or_round_trip) {
  std::size_t files = 0;
  for (const char* folder : {"fuzz-voice_file_fuzzer", "voice_file_hostile"}) {
    const auto dir = std::filesystem::path(RK_TEST_DATA_DIR) / folder;
    // Asserted first, because directory_iterator throws when the folder cannot be opened.
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const auto failure = voice_file_check::check_voice_file_bytes(preset_test::read_file(entry.path()));
      EXPECT_EQ(failure, std::nullopt) << entry.path();
      ++files;
    }
  }
  // An emptied folder would let the loop pass without checking anything; the count spans both
  // folders together.
  EXPECT_GT(files, 10u);
}

}  // namespace

/*
 * Runs acceptance_smoke against real temporary directories and checks both the returned result and
 * the files left on disk. Together the cases pin its order of work: the directory check, then
 * preview.f32le, then report.json, with a failure at one stage stopping those after it. Each case
 * owns its TempDir, so no output carries over from one to another.
 */
#include "rumble-kiln-engine/service/render/acceptance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "rumble-kiln-engine/tests/service/test_files.hpp"

namespace engine::service::render {
namespace {

namespace fs = std::filesystem;

using engine::service::testing::read_file;
using engine::service::testing::TempDir;

TEST(AcceptanceSmoke, missing_directory_or_a_regular_file_is_reported_first) {
  TempDir dir;
  const fs::path file = dir.path / "plain";
  std::ofstream(file) << "x";
  for (const std::string& path : {(dir.path / "absent").string(), file.string()}) {
    const auto result = acceptance_smoke(path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "output directory does not exist: " + path);
  }
  EXPECT_FALSE(fs::exists(dir.path / "preview.f32le"));
}

TEST(AcceptanceSmoke, writes_the_preview_and_a_report_with_fixed_keys_and_number_forms) {
  TempDir dir;
  const auto result = acceptance_smoke(dir.path.string());
  ASSERT_TRUE(result) << result.error();

  const std::string pcm_bytes = read_file(dir.path / "preview.f32le");
  // 256000 frames of two interleaved 4-byte floats make 2048000 bytes, or 512000 samples once
  // copied into pcm.
  ASSERT_EQ(pcm_bytes.size(), 256000u * 2u * 4u);
  std::vector<float> pcm(pcm_bytes.size() / 4);
  std::memcpy(pcm.data(), pcm_bytes.data(), pcm_bytes.size());
  // The peak is taken from the left samples alone, which is enough because each right sample is
  // asserted equal.
  float peak = 0.0f;
  for (std::size_t i = 0; i < pcm.size(); i += 2) {
    ASSERT_EQ(pcm[i], pcm[i + 1]) << i;  // the default rack is mono end to end
    peak = std::max(peak, std::abs(pcm[i]));
  }
  EXPECT_GT(peak, 1e-4f);
  EXPECT_LE(peak, 0.95f);

  // to_chars writes no terminator, so the last byte is held back for it. Widening to double
  // matters to the text: a float 0.1 prints as 0.10000000149011612, not 0.1.
  char peak_text[64];
  *std::to_chars(peak_text, peak_text + 63, static_cast<double>(peak)).ptr = '\0';
  // Compared byte for byte, so key order, spacing and the version literal must change together
  // with the report writer.
  const std::string expected = std::string("{\n") +
                               "  \"audible\": true,\n"
                               "  \"frames\": 256000,\n"
                               "  \"peak\": " +
                               peak_text +
                               ",\n"
                               "  \"product\": \"rumble-kiln\",\n"
                               "  \"sampleRate\": 48000,\n"
                               "  \"schema\": \"rumble-kiln.acceptance-smoke.v1\",\n"
                               "  \"version\": \"0.1.5\"\n"
                               "}";
  EXPECT_EQ(*result, expected);
  // The file ends with a newline that the returned string lacks.
  EXPECT_EQ(read_file(dir.path / "report.json"), expected + "\n");
}

TEST(AcceptanceSmoke, a_failed_report_write_keeps_the_preview) {
  TempDir dir;
  fs::create_directory(dir.path / "report.json");  // cannot be opened as a file
  const auto result = acceptance_smoke(dir.path.string());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "failed to write acceptance report: Is a directory");
  EXPECT_EQ(fs::file_size(dir.path / "preview.f32le"), 2048000u);
}

TEST(AcceptanceSmoke, a_failed_preview_write_stops_before_the_report) {
  TempDir dir;
  // A directory under the preview's name makes opening it for writing fail, whatever the user's
  // permissions.
  fs::create_directory(dir.path / "preview.f32le");
  const auto result = acceptance_smoke(dir.path.string());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "failed to write PCM preview: Is a directory");
  EXPECT_FALSE(fs::exists(dir.path / "report.json"));
}

}  // namespace
}  // namespace engine::service::render

/*
 * Reads voice files from a temporary folder and checks which ones are accepted. Unsuitable entries
 * must come back promptly as a "read" failure carrying the path and the system's message, while a
 * symbolic link to a regular file is followed. The lower-level reader is then tried at its byte
 * cap, just below it, on an empty file and on a missing one.
 */
#include "rumble-kiln-engine/infra/file/voice_file_read.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln-engine/tests/infra/hostile_voice_files.hpp"
#include "rumble-kiln-engine/tests/preset/temp_folder.hpp"

namespace engine::infra::file {
namespace {

namespace fs = std::filesystem;
namespace preset = domain::preset;

TEST(VoiceFileRead, refuses_entries_that_are_not_small_regular_files_at_once) {
  preset_test::TempFolder folder;
  for (const auto& entry : infra_test::plant_hostile_voice_files(folder.path())) {
    SCOPED_TRACE(entry.name);
    const fs::path path = folder.path() / (entry.name + ".rkpreset.json");
    // The outer optional tells whether the read returned in time, the inner result whether it
    // succeeded. A blocking read therefore fails here instead of hanging the run.
    const auto read = infra_test::finishes_within([path] { return read_voice_document(path); });
    ASSERT_TRUE(read.has_value()) << "the read did not return";
    ASSERT_FALSE(read->has_value());
    const auto* io = std::get_if<preset::IoFailure>(&read->error());
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->action, "read");
    EXPECT_EQ(io->path, path.string());
    EXPECT_EQ(io->message, std::error_code(entry.error_number, std::generic_category()).message());
  }
}

TEST(VoiceFileRead, follows_links_to_regular_files_and_reads_up_to_the_cap) {
  preset_test::TempFolder folder;
  const fs::path real = folder.path() / "Real.rkpreset.json";
  const auto rack = domain::parameter::default_rack_state();
  preset_test::write_plain_file(real, preset::preset_document_json(preset::preset_from_rack_state(rack, "Real")));
  const fs::path link = folder.path() / "Link.rkpreset.json";
  fs::create_symlink(real, link);
  const auto linked = read_voice_document(link);
  ASSERT_TRUE(linked.has_value());
  EXPECT_EQ(linked->name, "Real");

  const fs::path ten = folder.path() / "ten";
  preset_test::write_plain_file(ten, "0123456789");
  // The cap is inclusive: ten bytes pass with a cap of 10, and a cap of 9 gives EFBIG, not the
  // first nine bytes.
  EXPECT_EQ(read_regular_file(ten, 10).value_or("refused"), "0123456789");
  EXPECT_EQ(read_regular_file(ten, 9).error(), std::error_code(EFBIG, std::generic_category()));
  preset_test::write_plain_file(ten, "");
  // An empty file is a success with empty text; the "refused" fallback keeps it distinct from an
  // error.
  EXPECT_EQ(read_regular_file(ten, 9).value_or("refused"), "");
  EXPECT_EQ(read_regular_file(folder.path() / "gone", 9).error(), std::error_code(ENOENT, std::generic_category()));
}

}  // namespace
}  // namespace engine::infra::file

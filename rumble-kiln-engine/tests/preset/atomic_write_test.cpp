/*
 * Replaces files on disk by writing a temporary sibling and renaming it over the target. The
 * temporary path depends on the target path alone, so a later save meets whatever an earlier one
 * left there. After a success or a failed rename no temporary file may remain. Failures come back
 * as an IoFailure that names the step, the path concerned and the system's message.
 */
#include "rumble-kiln-engine/infra/file/atomic_write.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "rumble-kiln-engine/tests/preset/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using engine::domain::preset::fmt_preset_error;
using engine::domain::preset::IoFailure;
using engine::infra::file::atomic_write_temporary_path;
using engine::infra::file::write_file_atomically;
using preset_test::read_file;
using preset_test::TempFolder;

TEST(AtomicWrite, temporary_name_replaces_the_last_extension) {
  // Only the last extension is exchanged, so ".rkpreset" survives. The leading dot of ".hidden"
  // starts a name, not an extension, and the suffix is therefore added.
  struct Case {
    const char* target;
    const char* temporary;
  } cases[] = {
      {"bank/N.rkpreset.json", "bank/N.rkpreset.writing"},
      {"bank/settings.json", "bank/settings.writing"},
      {"bank/plain", "bank/plain.writing"},
      {".hidden", ".hidden.writing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(atomic_write_temporary_path(c.target), fs::path(c.temporary))
        << c.target;
  }
}

TEST(AtomicWrite, creates_missing_folders_and_replaces_an_existing_file_whole) {
  TempFolder tmp;
  const fs::path target = tmp.path() / "a" / "b" / "c" / "Low.rkpreset.json";
  const std::string long_bytes(10000, 'x');
  ASSERT_TRUE(write_file_atomically(target, long_bytes).has_value());
  EXPECT_EQ(read_file(target), long_bytes);

  // Five bytes go over 10000: writing in place without truncating would leave a tail of x's
  // behind.
  ASSERT_TRUE(write_file_atomically(target, "short").has_value());
  EXPECT_EQ(read_file(target), "short");
  EXPECT_FALSE(fs::exists(atomic_write_temporary_path(target)));
  // Counting the folder's entries also catches remains under a name other than the expected
  // temporary one.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()),
                          fs::directory_iterator()),
            1);
}

TEST(AtomicWrite, path_without_a_folder_writes_into_the_current_folder) {
  TempFolder tmp;
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  const auto result = write_file_atomically("Plain.rkpreset.json", "{}");
  // The current folder belongs to the whole process, so it is restored before the first assertion
  // can leave the test.
  fs::current_path(before);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(read_file(tmp.path() / "Plain.rkpreset.json"), "{}");
}

TEST(AtomicWrite, failed_rename_removes_the_temporary_file_and_reports_save) {
  TempFolder tmp;
  // A folder in the target's place makes the rename fail.
  const fs::path target = tmp.path() / "Busy.rkpreset.json";
  fs::create_directory(target);
  const auto result = write_file_atomically(target, "bytes");
  ASSERT_FALSE(result.has_value());
  // The failure names the target the caller asked for, not the temporary file that was being
  // renamed.
  EXPECT_EQ(result.error(),
            engine::domain::preset::PresetError(
                IoFailure{"save", target.string(), "Is a directory"}));
  EXPECT_EQ(fmt_preset_error(result.error()),
            "could not save `" + target.string() + "`: Is a directory");
  EXPECT_FALSE(fs::exists(atomic_write_temporary_path(target)));
}

TEST(AtomicWrite, folder_that_cannot_be_created_reports_create_with_the_folder) {
  TempFolder tmp;
  // A regular file stands where a folder is needed, so creating "file/sub" fails before there is
  // anything to write. The reported path is that folder, not the target.
  const fs::path blocker = tmp.path() / "file";
  preset_test::write_plain_file(blocker, "not a folder");
  const fs::path target = blocker / "sub" / "X.rkpreset.json";
  const auto result = write_file_atomically(target, "bytes");
  ASSERT_FALSE(result.has_value());
  const auto* io = std::get_if<IoFailure>(&result.error());
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->action, "create");
  EXPECT_EQ(io->path, (blocker / "sub").string());
  EXPECT_EQ(io->message, "Not a directory");
}

TEST(AtomicWrite, leftover_temporary_file_or_planted_link_never_blocks_or_redirects) {
  TempFolder tmp;
  const fs::path target = tmp.path() / "Voice.rkpreset.json";
  const fs::path temporary = atomic_write_temporary_path(target);

  // A stale temporary file from an interrupted save.
  preset_test::write_plain_file(temporary, "stale and longer than the new bytes");
  ASSERT_TRUE(write_file_atomically(target, "one").has_value());
  EXPECT_EQ(read_file(target), "one");
  // symlink_status looks at the entry itself. A plain exists(temporary) would follow a link and
  // miss one whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));

  // A link planted in the temporary file's place must not be written through.
  const fs::path victim = tmp.path() / "victim.txt";
  preset_test::write_plain_file(victim, "keep me");
  fs::create_symlink(victim, temporary);
  // Opening the link for writing would put "two" into the victim, and renaming the link would turn
  // the target into a link. The checks below rule out both.
  ASSERT_TRUE(write_file_atomically(target, "two").has_value());
  EXPECT_EQ(read_file(target), "two");
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
}

}  // namespace

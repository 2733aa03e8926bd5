/*
 * Exercises atomic file replacement on a real file system: naming the temporary file, publishing
 * by rename, reporting failures and clearing leftovers of killed writers. Each test that touches
 * the disk works in its own TempFolder, seeds it with plain writes or links, calls the function
 * under test, then compares file contents and the sorted folder listing. The listing is what
 * exposes a stray temporary file, so it is compared whole. The last test runs several writers
 * against one target while the main thread reads it.
 */
#include "base/atomic_write.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using rk::atomic_write_temporary_path;
using rk::FileError;
using rk::write_file_atomically;

// A fresh folder per test, removed with its contents at scope end, also when an ASSERT returns
// early.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string, not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "rk-base-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    // Removing entries needs write and search permission on the folder, so the owner's bits are
    // restored first. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that can't be opened reads as an empty string; the threaded test relies on this.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_plain_file(const fs::path& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed before the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no specified order; sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Only the last extension goes, so "N.rkpreset.json" keeps ".rkpreset". A leading dot starts no
// extension, so ".hidden" is extended rather than replaced.
TEST(AtomicWrite, temporary_stem_replaces_the_last_extension) {
  struct Case {
    const char* target;
    const char* temporary;
  } cases[] = {
      {"bank/N.rkpreset.json", "bank/N.rkpreset.writing"},
      {"bank/settings.json", "bank/settings.writing"},
      {"bank/plain", "bank/plain.writing"},
      {".hidden", ".hidden.writing"},
  };
  for (const auto& c : cases) EXPECT_EQ(atomic_write_temporary_path(c.target), fs::path(c.temporary)) << c.target;
}

TEST(AtomicWrite, creates_missing_folders_and_replaces_an_existing_file_whole) {
  TempFolder tmp;
  const fs::path target = tmp.path() / "a" / "b" / "c" / "Low.rkpreset.json";
  // Longer than the second write, so an overwrite in place without truncation would leave a tail
  // of x.
  const std::string long_bytes(10000, 'x');
  ASSERT_TRUE(write_file_atomically(target, long_bytes).has_value());
  EXPECT_EQ(read_file(target), long_bytes);
  ASSERT_TRUE(write_file_atomically(target, "short").has_value());
  EXPECT_EQ(read_file(target), "short");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"Low.rkpreset.json"});
  // 0666 before the mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The mask can only be read by setting it, hence the two calls. With a mask of 022 the expected
  // mode is 0644.
  EXPECT_EQ(static_cast<mode_t>(fs::status(target).permissions()), 0666 & ~mask);
}

TEST(AtomicWrite, path_without_a_folder_writes_into_the_current_folder) {
  TempFolder tmp;
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  const auto result = write_file_atomically("Plain.rkpreset.json", "{}");
  // The current folder belongs to the whole process, so it is restored before any assertion can
  // return and before the folder is deleted.
  fs::current_path(before);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(read_file(tmp.path() / "Plain.rkpreset.json"), "{}");
}

TEST(AtomicWrite, failures_report_their_step_and_leave_no_temporary_file) {
  TempFolder tmp;
  // A folder in the target's place makes the rename fail.
  const fs::path busy = tmp.path() / "Busy.rkpreset.json";
  fs::create_directory(busy);
  auto result = write_file_atomically(busy, "bytes");
  ASSERT_FALSE(result.has_value());
  // The error names the target the caller asked for, not the temporary file.
  EXPECT_EQ(result.error(), (FileError{"save", busy.string(), "Is a directory"}));

  // A file in a parent folder's place.
  const fs::path blocker = tmp.path() / "file";
  write_plain_file(blocker, "not a folder");
  result = write_file_atomically(blocker / "sub" / "X.rkpreset.json", "bytes");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), (FileError{"create", (blocker / "sub").string(), "Not a directory"}));
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"Busy.rkpreset.json", "file"}));
}

TEST(AtomicWrite, leftovers_and_planted_links_never_block_or_redirect_a_write) {
  TempFolder tmp;
  const fs::path target = tmp.path() / "settings.json";
  const fs::path stem = atomic_write_temporary_path(target);
  const fs::path victim = tmp.path() / "victim.txt";
  write_plain_file(victim, "keep me");
  // A killed writer's leftover and a link at the temporary stem stay as they
  // are: nobody removes another writer's file.
  write_plain_file(stem.string() + ".AAAAAA", "stale");
  // Opening the stem itself for writing would follow this link and overwrite victim.txt.
  fs::create_symlink(victim, stem);
  ASSERT_TRUE(write_file_atomically(target, "one").has_value());
  EXPECT_EQ(read_file(target), "one");
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_TRUE(fs::is_symlink(stem));
  EXPECT_EQ(read_file(stem.string() + ".AAAAAA"), "stale");

  // A link in the target's place is replaced, its target untouched.
  fs::remove(target);
  // Rename replaces the link itself, whereas writing through it would change victim.txt.
  fs::create_symlink(victim, target);
  ASSERT_TRUE(write_file_atomically(target, "two").has_value());
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read_file(target), "two");
  EXPECT_EQ(read_file(victim), "keep me");
}

// Leftovers of killed writers go; a fresh temporary file (a writer still at
// work), look-alikes, links and every other file stay.
TEST(AtomicWrite, dead_temporaries_of_the_named_targets_are_removed_and_nothing_else) {
  TempFolder folder;
  const fs::path f = folder.path();
  const auto plant = [&](const std::string& name, bool old) {
    write_plain_file(f / name, "x");
    if (old) {
      // Access and modification times far in the past make the file count as abandoned.
      const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (f / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
  };
  // The part before ".rkpreset" may be empty, and the six-character suffix may be digits or
  // letters of either case.
  for (const char* dead :
       {"Deep Dub.rkpreset.writing.aB3dE9", ".rkpreset.writing.000000", "x.rkpreset.writing.ZZZZZZ"}) {
    plant(dead, true);
  }
  plant("Fresh.rkpreset.writing.Abcdef", false);
  // Near misses, all old: another stem, a suffix of five characters, a '-' in the suffix, text
  // after it, and a temporary of a different target.
  for (const char* other :
       {"Deep Dub.rkpreset.json", "notes.writing.aB3dE9", "Deep.rkpreset.writing.aB3dE", "Deep.rkpreset.writing.aB3dE-",
        "Deep.rkpreset.writing.aB3dE9.bak", "settings.writing.aB3dE9", "readme.txt"}) {
    plant(other, true);
  }
  fs::create_directory(f / "Dir.rkpreset.writing.aB3dE9");
  fs::create_symlink(f / "readme.txt", f / "Link.rkpreset.writing.aB3dE9");

  EXPECT_EQ(rk::remove_dead_temporaries(f, "*.rkpreset.json"), 3u);
  EXPECT_EQ(names_in(f),
            (std::vector<std::string>{
                "Deep Dub.rkpreset.json", "Deep.rkpreset.writing.aB3dE", "Deep.rkpreset.writing.aB3dE-",
                "Deep.rkpreset.writing.aB3dE9.bak", "Dir.rkpreset.writing.aB3dE9", "Fresh.rkpreset.writing.Abcdef",
                "Link.rkpreset.writing.aB3dE9", "notes.writing.aB3dE9", "readme.txt", "settings.writing.aB3dE9"}));
  // The same file survived the first call because its target wasn't the one named.
  EXPECT_EQ(rk::remove_dead_temporaries(f, "settings.json"), 1u);
  EXPECT_FALSE(fs::exists(f / "settings.writing.aB3dE9"));
  // A missing folder counts as nothing removed.
  EXPECT_EQ(rk::remove_dead_temporaries(f / "missing", "settings.json"), 0u);
}

TEST(AtomicWriteThreads, simultaneous_writers_each_publish_a_whole_file) {
  TempFolder tmp;
  const fs::path target = tmp.path() / "settings.json";
  constexpr int kWriters = 4;
  constexpr int kRounds = 50;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // Each writer has its own letter and length: 'a' 1000 bytes, 'b' 4000, 'c' 7000, 'd' 10000.
      // The first byte thus tells what the whole file must be.
      const std::string bytes(1000 + w * 3000, static_cast<char>('a' + w));
      for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(write_file_atomically(target, bytes).has_value());
    });
  }
  bool torn = false;
  for (int i = 0; i < 200; ++i) {
    const std::string seen = read_file(target);
    // Before the first rename there is no target, and read_file returns an empty string.
    if (seen.empty()) continue;
    const auto w = seen[0] - 'a';
    // A file starting with 'c' gives w = 2 and must be exactly 7000 c's; a partial or mixed file
    // differs.
    torn |= seen != std::string(static_cast<std::size_t>(1000 + w * 3000), seen[0]);
  }
  // The writers use the target by reference and create temporaries, so they must finish before the
  // listing and before the locals go.
  for (auto& t : writers) t.join();
  EXPECT_FALSE(torn);
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"settings.json"});
}

}  // namespace

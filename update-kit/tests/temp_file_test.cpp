/*
 * Checks the life of a temporary file in real folders: creation, removal on scope exit, persisting
 * under a final name, and the limit on name attempts. The second test makes collisions predictable
 * by copying a seeded generator, so that the same names are drawn twice. Error texts are compared
 * too, so a change of wording in the release code fails here.
 */
#include <gtest/gtest.h>

#include <regex>

#include "update-kit/release/os_file.hpp"
#include "update-kit/tests/support/sandbox.hpp"

namespace update_kit::release {
namespace {

TEST(TempFile, IsPrivateExclusiveAndGoneUnlessPersisted) {
  test::TempDir dir;
  {
    auto temp = TempFile::create(dir.path());
    ASSERT_TRUE(temp.has_value()) << temp.error();
    EXPECT_TRUE(std::regex_match(temp->path().filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")));
    EXPECT_EQ(temp->path().parent_path(), dir.path());
    EXPECT_EQ(test::file_mode(temp->path()), 0600u);
    ASSERT_TRUE(temp->write("abc").has_value());
  }
  // The scope ended without persist, so the destructor must have removed the file, although it had
  // content.
  EXPECT_TRUE(test::temp_names(dir.path()).empty());

  auto temp = TempFile::create(dir.path());
  ASSERT_TRUE(temp->write("kept").has_value());
  ASSERT_TRUE(temp->persist(dir / "target").has_value());
  temp->close();
  EXPECT_EQ(test::read_bytes(dir / "target"), "kept");
  EXPECT_EQ(test::file_mode(dir / "target"), 0600u);

  auto again = TempFile::create(dir.path());
  // The target's parent does not exist, so the move fails with ENOENT, error 2 on Linux.
  const auto failed = again->persist(dir / "missing-folder" / "target");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "failed to persist temporary file: No such file or directory (os error 2)");
}

TEST(TempFile, DrawsNewNamesUntilTheAttemptsRunOut) {
  test::TempDir dir;
  // The first three names come from the given generator; take them all.
  std::mt19937_64 generator(42);
  // A copy yields the same sequence and leaves `generator` at its start for the exhausted case
  // below.
  std::mt19937_64 replay = generator;
  std::vector<std::filesystem::path> made;
  for (int i = 0; i < 3; ++i) {
    auto temp = create_temp_file_with(dir.path(), replay, 1);
    ASSERT_TRUE(temp.has_value());
    made.push_back(temp->path());
    ASSERT_TRUE(temp->persist(temp->path()).has_value());  // keep it in place
  }
  // Three attempts draw exactly the three names already on disk.
  const auto exhausted = create_temp_file_with(dir.path(), generator, 3);
  ASSERT_FALSE(exhausted.has_value());
  EXPECT_EQ(exhausted.error(), "too many temporary files exist at path \"" + dir.path().string() + "\"");
  // A fourth attempt comes from a reseeded generator and finds a free name.
  std::mt19937_64 fresh(42);
  auto fourth = create_temp_file_with(dir.path(), fresh, 4);
  ASSERT_TRUE(fourth.has_value());
  EXPECT_EQ(std::count(made.begin(), made.end(), fourth->path()), 0);

  // A missing folder is not a name collision, so its own error must surface instead of the "too
  // many" one.
  const auto unwritable = create_temp_file_with(dir / "missing", fresh, 4);
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_TRUE(unwritable.error().starts_with("No such file or directory (os error 2) at path \"" +
                                             (dir / "missing").string() + "/.tmp"))
      << unwritable.error();
}

}  // namespace
}  // namespace update_kit::release

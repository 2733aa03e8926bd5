/*
 * Checks how a path becomes a percent-encoded file URI and which desktop program is started to
 * show or open it. The thread tests put stub programs in a StubPath, call
 * open_path_in_file_manager and read back the arguments a stub was given. The call can return
 * before the stub has run, so they poll with eventually first. Its own result covers what is known
 * by the start: a path without a parent, or a program that cannot be started.
 */
#include "rumble-kiln/state/desktop/path_opener.hpp"

#include <gtest/gtest.h>

#include "rumble-kiln/state/tests/desktop_test_support.hpp"
#include "tools/test-support/eventually.hpp"

namespace rumble_kiln::state::desktop {
namespace {

using Args = std::vector<std::string>;

// Encoding works byte by byte, so a two-byte UTF-8 letter gives two escapes: C3 A9 becomes %C3%A9.
// The slash stays as the separator.
TEST(FileUri, keeps_unreserved_bytes_and_encodes_the_rest_in_upper_case_hex) {
  const struct {
    std::string path, uri;
  } cases[] = {
      {"/data/Bass Take.wav", "file:///data/Bass%20Take.wav"},
      {"/d/caf\xC3\xA9", "file:///d/caf%C3%A9"},
      {"/a-b_c.d~e/AZaz09", "file:///a-b_c.d~e/AZaz09"},
      {"/x'y]%#?", "file:///x%27y%5D%25%23%3F"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_uri_from_path(c.path), c.uri) << c.path;
}

TEST(PathOpenerThreads, reveal_asks_the_file_manager_with_one_bracketed_uri_and_an_empty_startup_id) {
  test::StubPath stubs;
  stubs.add("gdbus", 0);
  stubs.add("xdg-open", 0);
  ASSERT_TRUE(open_path_in_file_manager({"/data/Bass Take.wav", PathOpenMode::reveal}));
  ASSERT_TRUE(test_support::eventually([&] { return stubs.args_of("gdbus").has_value(); }));
  // The brackets and quotes are GVariant text for an array of one string. A quote in the path
  // cannot end that string early, because the URI carries it as %27.
  EXPECT_EQ(*stubs.args_of("gdbus"),
            (Args{"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                  "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                  "['file:///data/Bass%20Take.wav']", ""}));
  // A file manager answered: no folder is opened.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // An absence cannot be polled for, so the pause before this check gives a wrong fallback time to
  // show up.
  EXPECT_FALSE(stubs.args_of("xdg-open"));
}

TEST(PathOpenerThreads, reveal_falls_back_to_opening_the_folder_when_no_file_manager_answers) {
  // Two ways to get no answer: gdbus runs and exits with 1, or it is not there to start.
  for (const bool gdbus_present : {true, false}) {
    test::StubPath stubs;
    if (gdbus_present) stubs.add("gdbus", 1);
    stubs.add("xdg-open", 0);
    ASSERT_TRUE(open_path_in_file_manager({"/data/Bass Take.wav", PathOpenMode::reveal}));
    ASSERT_TRUE(test_support::eventually([&] { return stubs.args_of("xdg-open").has_value(); })) << gdbus_present;
    EXPECT_EQ(*stubs.args_of("xdg-open"), Args{"/data"});
  }
}

TEST(PathOpenerThreads, reveal_needs_a_parent_folder) {
  for (const char* path : {"/", "Bass Take.wav", ""}) {
    auto r = open_path_in_file_manager({path, PathOpenMode::reveal});
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), "file has no parent directory");
  }
}

TEST(PathOpenerThreads, open_hands_the_path_to_xdg_open_and_reports_a_failed_start) {
  {
    test::StubPath stubs;
    stubs.add("xdg-open", 3);  // a failing end after the start is not the caller's
    ASSERT_TRUE(open_path_in_file_manager({"/data/take one.wav", PathOpenMode::open}));
    ASSERT_TRUE(test_support::eventually([&] { return stubs.args_of("xdg-open").has_value(); }));
    EXPECT_EQ(*stubs.args_of("xdg-open"), Args{"/data/take one.wav"});
  }
  // With no stub added there is no xdg-open to find, so the start itself fails and the caller gets
  // the system's words.
  test::StubPath empty;
  auto r = open_path_in_file_manager({"/data/take.wav", PathOpenMode::open});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

}  // namespace
}  // namespace rumble_kiln::state::desktop

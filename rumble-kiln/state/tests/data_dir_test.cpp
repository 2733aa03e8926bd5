/*
 * Runs a separate probe program in a hand-built environment and compares what it prints, so the
 * real process environment and file system are part of the check. Where no home may exist at all,
 * resolve_data_dir is called directly with sources made of lambdas. Results carry over between
 * probe runs only through files under the folder named in the environment, since each run is a new
 * process. The last test needs no process and looks at error text.
 */
#include "rumble-kiln/state/data_dir.hpp"

#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace rumble_kiln::state {
namespace {

// Runs the probe with exactly this environment and returns its output.
std::string probe_output(const std::vector<std::string>& environment, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "(no pipe)";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<std::string> argv_text = {RK_STORE_PROBE_PATH};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // The argument and environment arrays hold pointers into the string vectors, so those vectors
  // must not grow once the pointers are taken. Both arrays end with a null pointer, as posix_spawn
  // requires.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = environment;
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // The given environment replaces the inherited one entirely, and the program path is used
  // without a PATH search.
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  char buf[4096];
  // End of file comes once the write ends are closed, so the parent closes its own copy first.
  // Reading before waiting keeps a child with much output from blocking on a full pipe.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  if (spawned != 0) return "(not started)";
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string account_home() {
  const passwd* account = ::getpwuid(::getuid());
  return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

TEST(DataDir, resolution_in_a_clean_environment) {
  const std::string tail = "/Velmora Software/Rumble Kiln";
  const std::string account = account_home() + "/.local/share" + tail;
  // Relative and empty values are passed over in favour of the next source. For example,
  // XDG_DATA_HOME=share is skipped and HOME=/h gives /h/.local/share.
  struct Case {
    std::vector<std::string> env;
    std::string want;
  } cases[] = {
      {{"RUMBLE_KILN_DATA_HOME=/p"}, "/p" + tail},
      {{"RUMBLE_KILN_DATA_HOME=relative/p", "XDG_DATA_HOME=/x"}, "/x" + tail},
      {{"RUMBLE_KILN_DATA_HOME=", "XDG_DATA_HOME=/x"}, "/x" + tail},
      {{"XDG_DATA_HOME=share", "HOME=/h"}, "/h/.local/share" + tail},
      {{"HOME="}, account},
      {{}, account},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(probe_output(c.env, {"data-dir"}), c.want) << (c.env.empty() ? "(empty)" : c.env[0]);
  }
}

TEST(DataDir, no_home_anywhere_gives_the_working_folder) {
  const DataDirSources nothing{[](const char*) -> const char* { return nullptr; },
                               []() -> std::optional<std::string> { return std::nullopt; }};
  EXPECT_EQ(resolve_data_dir(nothing), std::filesystem::path("./Velmora Software/Rumble Kiln"));
  // Here both sources answer, but with empty strings, which must count as no home.
  const DataDirSources empty_home{
      [](const char* name) -> const char* { return std::string_view(name) == "HOME" ? "" : nullptr; },
      []() -> std::optional<std::string> { return std::string(); }};
  EXPECT_EQ(resolve_data_dir(empty_home), std::filesystem::path("./Velmora Software/Rumble Kiln"));
}

TEST(DataDir, probe_saves_lists_and_loads) {
  char pattern[] = "/tmp/rk-probe-XXXXXX";
  const std::string root = ::mkdtemp(pattern);
  const std::vector<std::string> env = {"RUMBLE_KILN_DATA_HOME=" + root};
  EXPECT_EQ(probe_output(env, {"save-voice", "  Slap / Pop  "}), "Slap - Pop");
  // This name differs only in case from the saved one, so the first spelling is kept and the list
  // below shows a single entry.
  EXPECT_EQ(probe_output(env, {"save-voice", "slap - pop"}), "Slap - Pop");
  EXPECT_EQ(probe_output(env, {"save-voice", "Alpha"}), "Alpha");
  EXPECT_EQ(probe_output(env, {"list"}), "Alpha\nSlap - Pop");
  EXPECT_EQ(probe_output(env, {"load-settings"}).substr(0, 25), "{\n  \"schemaVersion\": 1,\n ");
  const std::string settings = root + "/Velmora Software/Rumble Kiln/settings.json";
  std::FILE* f = std::fopen(settings.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // This is valid JSON of the wrong shape: one array element where four fields are expected.
  // Column 3 is the closing bracket.
  std::fputs("[1]", f);
  std::fclose(f);
  EXPECT_EQ(probe_output(env, {"load-settings"}),
            "could not read `" + settings +
                "`: the file is not valid settings JSON: invalid length 1, expected struct StoredSettings with 4 "
                "elements at line 1 column 3");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace rumble_kiln::state

namespace rumble_kiln::state {
namespace {

TEST(DataDir, error_paths_are_shown_as_valid_text) {
  // The byte FF can't occur in UTF-8, so the message shows the replacement character, EF BF BD, in
  // its place.
  const auto error = persist_error_new("read", "/bank/bad\xFF name.rkpreset.json", "Permission denied");
  EXPECT_EQ(engine::domain::preset::fmt_preset_error(error),
            "could not read `/bank/bad\xEF\xBF\xBD name.rkpreset.json`: Permission denied");
}

}  // namespace
}  // namespace rumble_kiln::state

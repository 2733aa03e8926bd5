// Runs the built program with a table of command lines and checks its
// standard output, standard error and exit status byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rumble-kiln-engine/tests/service/test_files.hpp"

namespace {

namespace fs = std::filesystem;

using engine::service::testing::read_file;
using engine::service::testing::TempDir;

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct ProgramRun {
  int status;
  std::string out, err;
};

ProgramRun run_program(const std::vector<std::string>& args) {
  TempDir io;
  std::string command = quoted(RK_PROGRAM_PATH);
  for (const auto& a : args) command += " " + quoted(a);
  command += " >" + quoted((io.path / "out").string()) + " 2>" + quoted((io.path / "err").string()) + " </dev/null";
  const int raw = std::system(command.c_str());
  return ProgramRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(io.path / "out"), read_file(io.path / "err")};
}

TEST(Program, one_shot_requests_print_exact_texts_and_exit_statuses) {
  const std::string usage = "Usage: rumble-kiln --acceptance-smoke --output-dir <existing-directory>\n";
  TempDir dir;
  const std::string d = dir.path.string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {{"--version"}, 0, "rumble-kiln 0.1.5\n", ""},
      {{"--help"},
       0,
       "Rumble Kiln\n\nUsage: rumble-kiln [--acceptance-smoke --output-dir <directory> | --version | --help]\n",
       ""},
      {{"--acceptance-smoke"}, 2, "", usage},
      {{"--acceptance-smoke", "--output-dir"}, 2, "", usage},
      {{"--acceptance-smoke", "--output", d}, 2, "", usage},
      {{"--acceptance-smoke", "--output-dir", d, "extra"}, 2, "", usage},
      {{"--acceptance-smoke", "--output-dir", d + "/missing"},
       1,
       "",
       "Rumble Kiln acceptance smoke failed: output directory does not exist: " + d + "/missing\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const ProgramRun r = run_program(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(fs::is_empty(dir.path));  // no malformed form wrote anything
}

TEST(Program, acceptance_smoke_prints_the_report_it_writes) {
  TempDir dir;
  const ProgramRun r = run_program({"--acceptance-smoke", "--output-dir", dir.path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, read_file(dir.path / "report.json"));

  // The preview's largest absolute sample is the report's peak.
  const std::string pcm_bytes = read_file(dir.path / "preview.f32le");
  ASSERT_EQ(pcm_bytes.size(), 2048000u);
  std::vector<float> pcm(pcm_bytes.size() / 4);
  std::memcpy(pcm.data(), pcm_bytes.data(), pcm_bytes.size());
  float peak = 0.0f;
  for (float s : pcm) peak = std::max(peak, std::abs(s));
  const std::string key = "\"peak\": ";
  const auto at = r.out.find(key);
  ASSERT_NE(at, std::string::npos);
  const double reported = std::strtod(r.out.c_str() + at + key.size(), nullptr);
  EXPECT_EQ(static_cast<float>(reported), peak);
  EXPECT_EQ(reported, static_cast<double>(peak));
  EXPECT_GT(peak, 1e-4f);
  EXPECT_LE(peak, 0.95f);

  // A second run renders the same bytes.
  TempDir again;
  ASSERT_EQ(run_program({"--acceptance-smoke", "--output-dir", again.path.string()}).status, 0);
  EXPECT_EQ(read_file(again.path / "preview.f32le"), pcm_bytes);
  EXPECT_EQ(read_file(again.path / "report.json"), r.out);
}

}  // namespace

#include "rumble-kiln/cli/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace rumble_kiln::cli {
namespace {

TEST(CommandLine, argument_shapes_map_to_their_commands) {
  struct Case {
    std::vector<std::string_view> args;
    CommandKind kind;
    std::string dir;
  };
  const std::vector<Case> cases = {
      {{}, CommandKind::kOpenWindow, ""},
      {{"--help"}, CommandKind::kHelp, ""},
      {{"--version"}, CommandKind::kVersion, ""},
      {{"--acceptance-smoke", "--output-dir", "out dir"}, CommandKind::kAcceptanceSmoke, "out dir"},
      {{"--acceptance-smoke", "--output-dir", ""}, CommandKind::kAcceptanceSmoke, ""},
      {{"--acceptance-smoke"}, CommandKind::kAcceptanceUsage, ""},
      {{"--acceptance-smoke", "--output-dir"}, CommandKind::kAcceptanceUsage, ""},
      {{"--acceptance-smoke", "--outdir", "x"}, CommandKind::kAcceptanceUsage, ""},
      {{"--acceptance-smoke", "x", "--output-dir"}, CommandKind::kAcceptanceUsage, ""},
      {{"--acceptance-smoke", "--output-dir", "x", "y"}, CommandKind::kAcceptanceUsage, ""},
      // Anything else opens the window, even the one-shot words with extras.
      {{"--help", "x"}, CommandKind::kOpenWindow, ""},
      {{"--version", "--help"}, CommandKind::kOpenWindow, ""},
      {{"--HELP"}, CommandKind::kOpenWindow, ""},
      {{"--unknown"}, CommandKind::kOpenWindow, ""},
      {{"x", "--acceptance-smoke", "--output-dir", "d"}, CommandKind::kOpenWindow, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (auto a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    const Command command = parse_command_line(c.args);
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.output_dir, c.dir);
  }
}

struct Outcome {
  int status;
  std::string out, err;
  int window_opens, renders;
  std::string render_dir;
};

Outcome run(std::vector<std::string_view> args, rk::expected<std::string, std::string> render,
            rk::expected<void, std::string> window = {}) {
  Outcome o{};
  EntryServices services{[&](const std::string& dir) -> rk::expected<std::string, std::string> {
                           ++o.renders;
                           o.render_dir = dir;
                           return render;
                         },
                         [&]() -> rk::expected<void, std::string> {
                           ++o.window_opens;
                           return window;
                         }};
  std::ostringstream out, err;
  o.status = run_command(parse_command_line(args), services, out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

TEST(CommandLine, each_command_prints_its_exact_text_and_exit_status) {
  const std::string usage = "Usage: rumble-kiln --acceptance-smoke --output-dir <existing-directory>\n";
  Outcome o = run({"--version"}, "r");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "rumble-kiln 0.1.5\n");
  EXPECT_EQ(o.err, "");

  o = run({"--help"}, "r");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "Rumble Kiln\n\nUsage: rumble-kiln [--acceptance-smoke --output-dir <directory> | --version | --help]\n");

  o = run({"--acceptance-smoke", "--output-dir"}, "r");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, usage);
  EXPECT_EQ(o.renders, 0);
  EXPECT_EQ(o.window_opens, 0);

  o = run({"--acceptance-smoke", "--output-dir", "/some/dir"}, std::string("{\n  \"a\": 1\n}"));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.render_dir, "/some/dir");
  EXPECT_EQ(o.out, "{\n  \"a\": 1\n}\n");
  EXPECT_EQ(o.window_opens, 0);

  o = run({"--acceptance-smoke", "--output-dir", "/d"}, rk::unexpected(std::string("it broke")));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Rumble Kiln acceptance smoke failed: it broke\n");
}

TEST(CommandLine, window_paths_report_a_start_failure_with_status_1) {
  Outcome o = run({"--version", "extra"}, "r");
  EXPECT_EQ(o.window_opens, 1);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");

  o = run({}, "r", rk::unexpected(std::string("no display")));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Rumble Kiln could not start: no display\n");
}

}  // namespace
}  // namespace rumble_kiln::cli

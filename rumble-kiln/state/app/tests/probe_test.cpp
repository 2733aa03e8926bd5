/*
 * Tests the app from the outside: a probe program reads a command script on its standard input,
 * and the text it prints is compared whole. Each "frame" command accounts for one expected line.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "rumble-kiln/state/tests/app_test_support.hpp"

namespace rumble_kiln::state {
namespace {

// Runs the probe with the script on its standard input in a fresh data folder.
std::string run_probe(const test::DataHome& home, const std::string& script) {
  const auto input = home.root() / "script.txt";
  test::write_file(input, script);
  // popen hands this to a shell, so the quotes keep a path with spaces in one piece.
  const std::string command = std::string("'") + RK_APP_PROBE_PATH + "' < '" + input.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  // Stays empty when the pipe cannot be opened, which then fails the comparison in the test.
  std::string out;
  char buf[512];
  while (pipe != nullptr && std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

TEST(AppProbe, edits_undo_redo_and_swap_show_in_title_history_and_toasts) {
  test::DataHome home;
  const std::string out = run_probe(home,
                                    "frame\n"
                                    "set master-does-not-exist.x 1\n"
                                    "set comp.threshold -31\n"
                                    "frame\n"
                                    "wait 100\n"
                                    "set comp.threshold -32\n"
                                    "frame\n"
                                    "undo\n"
                                    "frame\n"
                                    "redo\n"
                                    "frame\n"
                                    "swap\n"
                                    "frame\n"
                                    "wait 6001\n"
                                    "frame\n");
  // The unknown parameter leaves no trace. The edits to -31 and -32, 100 apart, count as one
  // history step: the counts stay "1 0", and a single undo gives "0 1" and removes the bullet. The
  // swap message is gone after the wait of 6001.
  EXPECT_EQ(out,
            "Studio DI \u2014 Rumble Kiln\t0 0\t-\n"
            "\u2022 Studio DI \u2014 Rumble Kiln\t1 0\t-\n"
            "\u2022 Studio DI \u2014 Rumble Kiln\t1 0\t-\n"
            "Studio DI \u2014 Rumble Kiln\t0 1\t-\n"
            "\u2022 Studio DI \u2014 Rumble Kiln\t1 0\t-\n"
            "Studio DI \u2014 Rumble Kiln\t1 0\tComparing Slot B\n"
            "Studio DI \u2014 Rumble Kiln\t1 0\t-\n");
}

}  // namespace
}  // namespace rumble_kiln::state

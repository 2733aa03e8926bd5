/*
 * Tests the App from outside, as a probe process that reads a script and prints text. In these
 * scripts each frame command yields one line: the title, the undo and redo step counts, and the
 * toast or a dash, separated by tabs. The whole output is compared at once, so an added frame
 * command needs its own expected line, and a change in wording shows up here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "rumble-kiln/state/tests/app_test_support.hpp"

namespace rumble_kiln::application {
namespace {

// Runs the probe with the script on its standard input in a fresh data folder.
std::string run_probe(const state::test::DataHome& home, const std::string& script) {
  const auto input = home.root() / "script.txt";
  state::test::write_file(input, script);
  // The quotes keep a path with spaces in one piece for the shell that popen starts.
  const std::string command = std::string("'") + RK_APP_PROBE_PATH + "' < '" + input.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  // A line longer than 511 characters arrives in several reads, which the append joins again.
  char buf[512];
  while (pipe != nullptr && std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  // The exit status is not used. A probe that cannot start gives missing output, which fails the
  // comparison in the test.
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

TEST(AppProbe, edits_undo_redo_and_swap_show_in_title_history_and_toasts) {
  state::test::DataHome home;
  // The unknown control adds no step, so the first edit gives 1 0. The change to -32 follows soon
  // after on the same control and merges into that step, leaving 1 0 instead of 2 0. One undo
  // therefore goes straight back to the starting rack, 0 1 without the mark, and redo returns to 1
  // 0. Slot B still holds the starting rack, so the swap removes the mark but keeps the counts.
  // The last wait outlasts the toast.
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
  EXPECT_EQ(out,
            "Studio DI \u2014 Rumble Kiln\t0 0\t-\n"
            "\u2022 Studio DI \u2014 Rumble Kiln\t1 0\t-\n"
            "\u2022 Studio DI \u2014 Rumble Kiln\t1 0\t-\n"
            "Studio DI \u2014 Rumble Kiln\t0 1\t-\n"
            "\u2022 Studio DI \u2014 Rumble Kiln\t1 0\t-\n"
            "Studio DI \u2014 Rumble Kiln\t1 0\tComparing Slot B\n"
            "Studio DI \u2014 Rumble Kiln\t1 0\t-\n");
}

TEST(AppProbe, voice_commands_run_from_the_script_with_scripted_dialogs) {
  state::test::DataHome home;
  const auto exported = home.root() / "out" / "take.json";
  const auto vst3 = home.root() / "VST3";
  // The spaces around the saved name are trimmed and the two inside it are kept, so later commands
  // must spell it with both. Saving keeps the undo step and clears the mark, while loading a voice
  // starts the history again at 0 0.
  const std::string out = run_probe(home,
                                    "set comp.threshold -31\n"
                                    "save-as  Deep  Dub \n"
                                    "frame\n"
                                    "load factory Pop Pocket\n"
                                    "frame\n"
                                    "load user Deep  Dub\n"
                                    "frame\n"
                                    "set comp.threshold -20\n"
                                    "load factory Pop Pocket\n"
                                    "frame\n"
                                    "cancel\n"
                                    "frame\n"
                                    "export -\n"
                                    "frame\n"
                                    "export " +
                                        exported.string() +
                                        "\n"
                                        "frame\n"
                                        "import " +
                                        exported.string() +
                                        "\n"
                                        "frame\n"
                                        "delete Deep  Dub\n"
                                        "confirm\n"
                                        "frame\n"
                                        "export-vst3 " +
                                        vst3.string() +
                                        "\n"
                                        "frame\n");
  // The fourth to sixth lines are the load over an unsaved edit, the cancel, and the export with a
  // dash. None of them replaces the rack or raises a toast, so the earlier Loaded message stays.
  // Importing then gives 0 0 without a mark, as a load does.
  EXPECT_EQ(out,
            "Deep  Dub \u2014 Rumble Kiln\t1 0\tSaved \u201CDeep  Dub\u201D\n"
            "Pop Pocket \u2014 Rumble Kiln\t0 0\tLoaded \u201CPop Pocket\u201D\n"
            "Deep  Dub \u2014 Rumble Kiln\t0 0\tLoaded \u201CDeep  Dub\u201D\n"
            "\u2022 Deep  Dub \u2014 Rumble Kiln\t1 0\tLoaded \u201CDeep  Dub\u201D\n"
            "\u2022 Deep  Dub \u2014 Rumble Kiln\t1 0\tLoaded \u201CDeep  Dub\u201D\n"
            "\u2022 Deep  Dub \u2014 Rumble Kiln\t1 0\tLoaded \u201CDeep  Dub\u201D\n"
            "\u2022 Deep  Dub \u2014 Rumble Kiln\t1 0\tExported \u201CDeep  Dub\u201D\n"
            "Deep  Dub \u2014 Rumble Kiln\t0 0\tImported \u201CDeep  Dub\u201D\n"
            // An unsaved rack always counts as modified.
            "\u2022 Unsaved rack \u2014 Rumble Kiln\t0 0\tDeleted \u201CDeep  Dub\u201D\n"
            "\u2022 Unsaved rack \u2014 Rumble Kiln\t0 0\tExported " +
                (vst3 / "RumbleKiln.vst3").string() +
                " \u2014 add its parent folder in your DAW's VST3 scan paths and rescan\n");
  // The toast alone does not prove that a bundle was written, so the file is looked up on disk, in
  // the folder VST3 uses for 64-bit x86 Linux.
  EXPECT_TRUE(
      std::filesystem::is_regular_file(vst3 / "RumbleKiln.vst3" / "Contents" / "x86_64-linux" / "RumbleKiln.so"));
}

}  // namespace
}  // namespace rumble_kiln::application

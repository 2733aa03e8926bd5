#pragma once
// The built program under an Xvfb of the test's own (display chosen by the
// server), optionally with openbox as window manager, in a temporary home
// whose ALSA configuration plays into the null device (and has no capture
// device) and a temporary data
// folder. X11's command-line tools (xprop, xwininfo, xdotool, xwd) look at
// the result as a user's desktop would.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rumble_kiln::shell::standalone::testing {

struct Finished {
  int status = -1;  // exit status, -1 when killed or still running
  std::string out;
  std::string err;
};

// Runs a program to its end with the given environment additions
// (an empty value removes the variable); standard output and error captured.
Finished run_to_end(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                    const std::filesystem::path& cwd = {});

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void start_window_manager();
  // Starts the program with LC_ALL (empty: unset) in the temporary folder.
  void start_program(const std::string& lc_all = "");
  // The program's top-level window once its first frame has set a title
  // naming the voice.
  std::string wait_for_window(const std::string& voice = "Studio DI");
  // Waits (up to 3 s) until the window's title is the given quoted one;
  // returns the last title seen.
  std::string wait_for_window_title(const std::string& window, const std::string& title);
  // The program's exit status if it ends within the time.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);

  Finished tool(const std::vector<std::string>& argv);
  std::string property(const std::string& window, const std::string& name);
  // x, y, width, height of the window on the root.
  std::array<int, 4> geometry(const std::string& window);
  void send_delete_window(const std::string& window);
  // The window's pixels as 0xRRGGBB, row by row.
  std::vector<std::uint32_t> capture(const std::string& window, int& width, int& height);

  std::filesystem::path dir_;
  std::string display_;
  pid_t program_ = -1;

 private:
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
};

}  // namespace rumble_kiln::shell::standalone::testing

#pragma once
// The built program under an Xvfb of the test's own (display chosen by the
// server), optionally with openbox as window manager, in a temporary home
// whose ALSA configuration plays into the null device (and has no capture
// device) and a temporary data
// folder. X11's command-line tools (xprop, xwininfo, xdotool, xwd) look at
// the result as a user's desktop would.
//
// A test that wants to hear the program calls use_test_audio_device() before
// start_program(): the home's default ALSA device becomes the clocked test
// device, which records what the program plays and feeds it silence, an
// E1 note (41.2 Hz) or a G♯1 note (51.913 Hz) as its instrument input:
//
//   TEST_F(ProgramTest, the_note_comes_through) {
//     use_test_audio_device(TestInput::e1_note);
//     start_program();
//     wait_for_window();
//     std::this_thread::sleep_for(1500ms);
//     EXPECT_GT(recording_rms_dbfs_last(1.0), -40.0);
//     const double mark = recording_seconds();  // "now" in the recording
//     ... click something ...
//     std::this_thread::sleep_for(1500ms);
//     EXPECT_LT(recording_rms_dbfs(mark + 1.0, mark + 1.5), -60.0);
//   }
//
// Tests find controls where the program's own layout put them: the program
// writes its accessibility records (role, label, state, rectangle of every
// control drawn) after each frame it shows, and control() / wait_for_control()
// / click_control() read them, so no test needs a fixed window point:
//
//   click_control(window, Role::button, "View");
//   click_control(window, Role::button, "Settings…");
//   wait_for_control([](const Control& c) { return c.label == "Light" && c.selected == true; });
//
// The recording is raw interleaved float samples (recording_rate(), 2
// channels); one second of the file is one second of the device's clock
// since the program's output stream started.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvix-kit/runtime/a11y_text.hpp"
#include "tools/test-audio-device/device_setup.hpp"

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

using Control = orvix_kit::runtime::A11yNode;
using Role = orvix_kit::runtime::A11yRole;
using ControlMatch = std::function<bool(const Control&)>;

// The instrument input the test audio device captures.
// The notes loop without a seam: a whole number of cycles fills the file.
enum class TestInput { silence, e1_note, g_sharp1_note };

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void start_window_manager();
  // Points the program's default sound device at a card that is not there,
  // so no audio session runs and nothing on screen moves with it (the
  // module screens and stomp switches animate while audio runs). Call
  // before start_program.
  void use_no_audio_device();
  // Starts the program with LC_ALL (empty: unset) in the temporary folder.
  void start_program(const std::string& lc_all = "");
  // The program's top-level window once its first frame has set a title
  // naming the voice (waits up to a minute: a loaded machine starts it
  // slowly).
  std::string wait_for_window(const std::string& voice = "Studio DI");
  // Waits (up to 30 s) until the window's title is the given quoted one;
  // returns the last title seen.
  std::string wait_for_window_title(const std::string& window, const std::string& title);
  // Waits (up to 30 s) until the window manager has taken the window in
  // (its WM_STATE is Normal), so that its frame and place are final.
  bool wait_for_managed(const std::string& window);
  // Waits until two captures of the window a moment apart are the same
  // picture (the program has drawn what it was given and is at rest);
  // false when it still moved after the limit (a running audio session
  // animates the module screens).
  bool wait_for_rest(const std::string& window, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Waits until the window shows something other than `before` (a capture
  // taken before an action), then (a second at most) for rest; false when
  // nothing changed within the limit.
  bool wait_for_change(const std::string& window, const std::vector<std::uint32_t>& before,
                       std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The program's exit status if it ends within the time.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);

  Finished tool(const std::vector<std::string>& argv);
  std::string property(const std::string& window, const std::string& name);
  // x, y, width, height of the window on the root.
  std::array<int, 4> geometry(const std::string& window);
  void send_delete_window(const std::string& window);
  // The window's pixels as 0xRRGGBB, row by row.
  std::vector<std::uint32_t> capture(const std::string& window, int& width, int& height);

  // A left click at a point of the window.
  void click_at(const std::string& window, int x, int y);
  // The same, then waits until the window has drawn its effect (see
  // wait_for_change; the window must otherwise be still, so without audio).
  void click_and_wait(const std::string& window, int x, int y);
  // The pixels of a rectangle of the window (x, y, width, height), row by row.
  std::vector<std::uint32_t> capture_rect(const std::string& window, std::array<int, 4> rect);
  // A press at a point of the window, ten steps to the point (dx, dy) away,
  // a release.
  void drag_at(const std::string& window, int x, int y, int dx, int dy);
  // The dark window's rack page cards from the top down, each as its first
  // and last window row: runs of pixels that are not the window background
  // down a column inside the cards' left margin.
  std::vector<std::pair<int, int>> rack_card_rows(const std::string& window);

  // The records of the last frame the program showed (none before its
  // first frame).
  std::optional<orvix_kit::runtime::A11yList> layout() const;
  // The last drawn control of the last frame shown that matches, if any.
  std::optional<Control> control(const ControlMatch& match) const;
  // Waits (up to `limit`) until the last frame shown has a control that
  // matches; of several, the last drawn (an overlay is drawn after what it
  // covers). Fails the test when none came.
  std::optional<Control> wait_for_control(const ControlMatch& match,
                                          std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::optional<Control> wait_for_control(Role role, const std::string& label,
                                          std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits until no shown control matches any more; false after the limit.
  bool wait_for_no_control(const ControlMatch& match, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The frames shown so far (0 before the first).
  std::uint64_t frames_shown() const;
  // Whether a pointer can reach the control (its visible part is not
  // scrolled away).
  static bool shown(const Control& c);
  // Waits until the control is shown, then clicks the centre of its visible
  // part; false when it never came.
  bool click_control(const std::string& window, Role role, const std::string& label);
  bool click_control(const std::string& window, const ControlMatch& match);
  static ControlMatch labelled(Role role, std::string label);
  // A point of a control's visible part, at fractions of its width and
  // height (0.5, 0.5: the centre), and that part as x, y, width, height in
  // whole window pixels.
  static std::array<int, 2> point_of(const Control& c, float fx = 0.5f, float fy = 0.5f);
  static std::array<int, 4> rect_of(const Control& c);

  // The studio rail's Level fader once shown: the Level slider standing
  // over the OUT meter (the rack's cards have Level knobs of their own).
  std::optional<Control> wait_for_level_fader();
  // A point of the fader's groove, from its left end (0) to its right end (1).
  static std::array<int, 2> fader_point(const Control& fader, float at);

  // Drags the rack page's first card (the gate's, collapsed) by its grip,
  // left of its power button, into the gap between the second card (the
  // compressor's, open) and the third (the octave's).
  void drag_first_card_below_the_second(const std::string& window);

  // Makes the clocked test device the program's default audio device, with
  // the given input; before start_program().
  void use_test_audio_device(TestInput input = TestInput::silence);
  // The file the device records the program's output into.
  std::filesystem::path recording_path() const;
  // Where the program writes its accessibility records.
  std::filesystem::path layout_path() const;
  std::uint32_t recording_rate() const;
  // The recording's length so far.
  double recording_seconds() const;
  // RMS in dBFS of the recording between two times (clipped to what has been
  // recorded; -200 for silence or nothing), and over its last seconds.
  double recording_rms_dbfs(double begin_s, double end_s) const;
  double recording_rms_dbfs_last(double seconds) const;

  std::filesystem::path dir_;
  std::string display_;
  pid_t program_ = -1;
  // The program start_program starts (empty: the one built with the tests)
  // and variables added to its environment.
  std::filesystem::path program_path_;
  std::map<std::string, std::string> program_env_;

 private:
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
  test_audio_device::DeviceSetup audio_;
};

}  // namespace rumble_kiln::shell::standalone::testing

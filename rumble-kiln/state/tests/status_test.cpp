/*
 * Checks the messages a user sees: how long toasts stay, which text the status line picks, and how
 * a failed folder opener is reported. Toast times come from a ManualClock, so minutes pass without
 * waiting. The folder tests run real child processes with a small shell script as xdg-open. A
 * failure to start comes back from the call itself, while a bad end arrives later through
 * take_background_error, which has to be polled and is emptied before each use so that an older
 * error is not taken for the new one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/status/status.hpp"
#include "rumble-kiln/state/tests/app_test_support.hpp"
#include "tools/test-support/eventually.hpp"

namespace rumble_kiln::state {
using namespace rumble_kiln::application;
namespace {

using pitch_core::tuner::TunerNote;
using pitch_core::tuner::TunerReading;

TEST(Toasts, info_expires_after_six_seconds_errors_stay) {
  ManualClock clock;
  ToastSlot slot{std::nullopt, clock.clock()};
  show_toast(slot, ToastKind::info, "Loaded");
  // The limit itself still counts as shown: the toast is there at 6000 ms and gone at 6001 ms.
  clock.advance_ms(6000);
  EXPECT_TRUE(current_toast(slot)) << "still shown at 6.000 s";
  clock.advance_ms(1);
  EXPECT_FALSE(current_toast(slot)) << "gone at 6.001 s";
  // Both kinds of bad news outlast ten minutes; the second is cleared from view by nothing but a
  // newer toast here.
  show_toast(slot, ToastKind::error, "bad");
  clock.advance_ms(600000);
  EXPECT_TRUE(current_toast(slot));
  show_toast(slot, ToastKind::failure, "worse");
  clock.advance_ms(600000);
  EXPECT_EQ(current_toast(slot)->text, "worse");
}

TEST(StatusLine, first_rule_that_applies_wins) {
  TunerNote e1{41.2f, 0.0f, 0.9f, 28};
  // Most cases satisfy several rules at once to show which one wins. A toast beats bypass, bypass
  // beats the demo riff, and the riff beats a tuner reading. An audio error beats both the idle
  // text and "Ready", and without an input the reading is not shown even if there is one.
  struct Case {
    StatusInputs in;
    const char* text;
  } cases[] = {
      {{"Saved", true, false, std::nullopt, true, false, {}}, "Saved"},
      {{std::nullopt, true, true, std::nullopt, true, true, {}}, "Bypassed"},
      {{std::nullopt,
        false,
        false,
        std::string("Audio is not running. Choose a device, or try to open it again."),
        false,
        false,
        {}},
       "Audio is not running. Choose a device, or try to open it again."},
      {{std::nullopt, false, false, std::nullopt, false, false, {}},
       "Audio idle \u2014 open Settings to choose a device"},
      {{std::nullopt, false, true, std::nullopt, true, true, TunerReading::of(e1)}, "Demo riff playing"},
      {{std::nullopt, false, true, std::nullopt, false, false, TunerReading::of(e1)},
       "No default input. Choose a device in Settings or play the demo riff."},
      {{std::nullopt, false, true, std::nullopt, false, true, TunerReading::of(e1)}, "E1 in tune"},
      {{std::nullopt, false, true, std::nullopt, false, true, {}}, "Ready"},
      // A running session whose stream stopped does not read "Ready".
      {{std::nullopt,
        false,
        true,
        std::string("audio output device is consuming samples without a playback clock"),
        false,
        true,
        {}},
       "audio output device is consuming samples without a playback clock"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text_for(c.in), c.text);
}

TEST(StatusLine, tuner_deviation_words) {
  // A deviation of 2.6 cents still reads as in tune and 3.2 does not, so the limit lies between
  // them. Beyond it the cents are shown as a whole number with a sign, such as +3 for 3.2 and -12
  // for -12.4.
  TunerNote n{41.2f, -2.6f, 0.9f, 28};
  EXPECT_EQ(tuner_status_text(n), "E1 in tune");
  n.cents = 3.2f;
  EXPECT_EQ(tuner_status_text(n), "E1 +3 cents");
  n.cents = -12.4f;
  EXPECT_EQ(tuner_status_text(n), "E1 -12 cents");
}

TEST(StatusLine, idle_app_shows_the_controller_error_and_idle_detail) {
  test::DataHome home;
  ManualClock clock;
  auto app = app_new_headless(test::quiet_env(clock));
  // The status text is refreshed by this call, so it has to run before the text is read.
  sync_frame_status(*app);
  EXPECT_EQ(app->status_text, "Audio is not running. Choose a device, or try to open it again.");
  EXPECT_EQ(app->controller->status_detail(), "-60 dB out \u00B7 0.0 ms latency \u00B7 idle");
}

// A stand-in for xdg-open in a folder of its own.
struct StubOpener {
  // The object keeps just the folder's path. The script stays on disk after the object is gone,
  // until the test's root folder is removed, and a second stub in the same root overwrites the
  // first.
  std::filesystem::path dir;
  explicit StubOpener(const std::filesystem::path& root, const std::string& body) : dir(root / "bin") {
    std::filesystem::create_directories(dir);
    const auto path = dir / "xdg-open";
    test::write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }
};

// Returns the error the opener leaves behind, or nothing if none comes within 1500 ms. An opener
// that ends well therefore costs the full wait.
std::optional<std::string> background_error_after_open(const std::filesystem::path& folder, const char* program) {
  (void)take_background_error();
  auto opened = open_folder_with(folder, program);
  EXPECT_TRUE(opened);
  std::optional<std::string> got;
  test_support::eventually([&] { return (got = take_background_error()).has_value(); },
                           std::chrono::milliseconds(1500));
  return got;
}

TEST(PresetsFolderThreads, failed_opener_ends_are_reported_in_the_system_words) {
  test::DataHome home;
  const auto folder = home.root() / "presets";
  // The StubOpener is a temporary that dies here, yet the returned path stays valid because the
  // script remains on disk.
  const auto stub = [&](const std::string& body) { return StubOpener(home.root(), body).dir / "xdg-open"; };
  const std::string shown = folder.string();

  auto got = background_error_after_open(folder, stub("exit 4").c_str());
  EXPECT_EQ(got,
            "Could not open " + shown + ": " + (home.root() / "bin/xdg-open").string() + " exited with exit status: 4");
  // In the shell $$ is its own process id, so the opener is ended by signal 9 and has no exit
  // status to report.
  got = background_error_after_open(folder, stub("kill -9 $$").c_str());
  ASSERT_TRUE(got);
  EXPECT_NE(got->find("exited with signal: 9 (SIGKILL)"), std::string::npos) << *got;
  got = background_error_after_open(folder, stub("exit 0").c_str());
  EXPECT_FALSE(got);
  // The test does not make this folder itself; opening it creates it first.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(PresetsFolderThreads, the_opener_is_found_in_path_and_its_absence_is_an_error) {
  test::DataHome home;
  const StubOpener stub(home.root(), "exit 4");
  const char* old_path = std::getenv("PATH");
  // Copied at once, because the pointer from getenv may not survive the setenv that follows.
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", stub.dir.c_str(), 1);
  (void)take_background_error();
  // PATH now holds the stub's folder alone. The script still runs, since its shell is named by a
  // full path and exit is built into it.
  ASSERT_TRUE(open_presets_folder());
  std::optional<std::string> got;
  test_support::eventually([&] { return (got = take_background_error()).has_value(); });
  // The message names the program as it was asked for: plain xdg-open here, the full path where
  // one was passed.
  EXPECT_EQ(got, "Could not open " + presets_dir_display() + ": xdg-open exited with exit status: 4");

  ::setenv("PATH", (home.root() / "nothing-here").c_str(), 1);
  // The result is kept and PATH put back before the checks, because a failed ASSERT would leave
  // with the broken PATH still set.
  auto absent = open_presets_folder();
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(absent);
  EXPECT_EQ(engine::domain::preset::fmt_preset_error(absent.error()),
            "could not open `" + presets_dir_display() +
                "`: the desktop could not start `xdg-open`: No such file or directory");
}

TEST(PresetsFolderThreads, the_opener_inherits_no_descriptor) {
  test::DataHome home;
  // The stub lists its open descriptors above 2 into a file.
  const auto out = home.root() / "fds.txt";
  const StubOpener stub(home.root(), "ls /proc/$$/fd > '" + out.string() + "'");
  const int null_fd = ::open("/dev/null", O_RDONLY);
  // F_DUPFD gives the lowest free number from 40 up and leaves close-on-exec off, so a plain fork
  // and exec would pass this descriptor on to the script.
  const int fd = ::fcntl(null_fd, F_DUPFD, 40);  // inheritable on purpose, clear of the shell's own
  ::close(null_fd);
  ASSERT_GE(fd, 40);
  ASSERT_TRUE(open_folder_with(home.root() / "presets", (stub.dir / "xdg-open").c_str()));
  // The shell creates the output file before ls fills it, so the wait is for content and not for
  // the file to exist.
  ASSERT_TRUE(test_support::eventually([&] { return !test::read_file(out).empty(); }));
  ::close(fd);
  // The added newline lets the first entry match as a full line too; with both ends fixed, 40 is
  // not found inside 140 or 400.
  const std::string listed = "\n" + test::read_file(out);
  EXPECT_EQ(listed.find("\n" + std::to_string(fd) + "\n"), std::string::npos) << listed;
}

}  // namespace
}  // namespace rumble_kiln::state

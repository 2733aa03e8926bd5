// What the program plays and hears, through the clocked test audio device:
// its output is recorded, its instrument input is silence or an E1 note.
#include <thread>

#include "program_fixture.hpp"
#include "tools/test-support/eventually.hpp"

namespace rumble_kiln::shell::standalone::testing {
namespace {

using namespace std::chrono_literals;
using test_support::eventually;

const std::string kTitle = "\"Studio DI \u2014 Rumble Kiln\"";
const std::string kModifiedTitle = "\"\u2022 Studio DI \u2014 Rumble Kiln\"";

// Window points on the right studio rail: the Level fader's left end
// (its minimum) and the OUT meter's bar.
constexpr int kFaderLeftEndX = 958;
constexpr int kFaderY = 121;
constexpr std::array<int, 4> kOutMeter{998, 140, 164, 9};

using AudioWindow = ProgramTest;

TEST_F(AudioWindow, with_a_silent_input_the_output_runs_on_the_device_clock_and_stays_silent) {
  use_test_audio_device(TestInput::silence);
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(eventually([&] { return recording_seconds() > 0.5; }, 5s)) << "the output stream did not start";
  // The stream stays open (a device without a clock would be closed) and
  // moves with the device.
  const double before = recording_seconds();
  std::this_thread::sleep_for(1s);
  const double played = recording_seconds() - before;
  EXPECT_GT(played, 0.7);
  EXPECT_LT(played, 1.5);
  EXPECT_LT(recording_rms_dbfs_last(1.0), -60.0);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(2s), 0);
}

TEST_F(AudioWindow, an_e1_note_at_the_input_plays_through_the_rack_and_the_level_fader_turns_it_down) {
  use_test_audio_device(TestInput::e1_note);
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(eventually([&] { return recording_seconds() > 1.2; }, 5s)) << "the output stream did not start";
  const double loud = recording_rms_dbfs_last(1.0);
  EXPECT_GT(loud, -40.0);
  const std::vector<std::uint32_t> meter_loud = capture_rect(window, kOutMeter);

  // The fader's minimum is 24 dB below the voice's level.
  click_at(window, kFaderLeftEndX, kFaderY);
  ASSERT_EQ(wait_for_title(window, kModifiedTitle), kModifiedTitle);
  std::this_thread::sleep_for(1200ms);
  EXPECT_LT(recording_rms_dbfs_last(0.5), loud - 15.0);
  EXPECT_NE(capture_rect(window, kOutMeter), meter_loud) << "the OUT meter shows the lower level";

  // A double-click restores the level, so the program closes without a prompt.
  const auto g = geometry(window);
  tool({"xdotool", "mousemove", std::to_string(g[0] + kFaderLeftEndX), std::to_string(g[1] + kFaderY), "sleep", "0.1",
        "click", "--repeat", "2", "--delay", "60", "1"});
  ASSERT_EQ(wait_for_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(2s), 0);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

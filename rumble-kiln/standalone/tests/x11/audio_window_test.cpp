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
const std::string kNextVoiceTitle = "\"Finger Warmth \u2014 Rumble Kiln\"";

// Window points on the right studio rail: the Level fader's ends and the
// OUT meter's bar.
constexpr int kFaderLeftEndX = 958;
constexpr int kFaderRightEndX = 1160;
constexpr int kFaderY = 121;
constexpr std::array<int, 4> kOutMeter{998, 140, 164, 9};

// Window points on the deck (all at kDeckY): the voice stepper, the A/B slot
// buttons (inside each button both while Save is narrow and while it is
// widened by its dot), Demo/Stop, the tuner button and the Peak Guard
// control.
constexpr int kDeckY = 64;
constexpr int kPreviousVoiceX = 26;
constexpr int kNextVoiceX = 217;
constexpr int kSlotAX = 341;
constexpr int kSlotBX = 365;
constexpr int kDemoX = 894;
constexpr int kTunerX = 1004;
constexpr int kPeakGuardX = 1118;

// The tuner modal, centred in the window; the Peak Guard popover's mode
// segments and its explanation line.
constexpr std::array<int, 4> kTunerModal{410, 265, 360, 230};
constexpr int kLiveMonitoringX = 958;
constexpr int kTruePeakX = 1096;
constexpr int kTruePeakY = 136;
constexpr std::array<int, 4> kGuardLine{878, 155, 278, 14};

class AudioWindow : public ProgramTest {
 protected:
  // Starts the program on the test device with the given input; its window
  // once a second of output has been recorded (empty on failure).
  std::string start_with_audio(TestInput input) {
    use_test_audio_device(input);
    start_program();
    const std::string window = wait_for_window();
    if (window.empty()) return window;
    if (!eventually([&] { return recording_seconds() > 1.0; }, 30s)) {
      ADD_FAILURE() << "the output stream did not start";
      return {};
    }
    return window;
  }

  void double_click_at(const std::string& window, int x, int y) {
    const auto g = geometry(window);
    tool({"xdotool", "mousemove", std::to_string(g[0] + x), std::to_string(g[1] + y), "sleep", "0.1", "click",
          "--repeat", "2", "--delay", "60", "1"});
  }
};

TEST_F(AudioWindow, with_a_silent_input_the_output_runs_on_the_device_clock_and_stays_silent) {
  const std::string window = start_with_audio(TestInput::silence);
  ASSERT_FALSE(window.empty());
  // The stream stays open (a device without a clock would be closed) and
  // moves with the device.
  const double before = recording_seconds();
  std::this_thread::sleep_for(1s);
  const double played = recording_seconds() - before;
  EXPECT_GT(played, 0.7);
  EXPECT_LT(played, 1.5);
  EXPECT_LT(recording_rms_dbfs_last(1.0), -60.0);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(AudioWindow, an_e1_note_at_the_input_plays_through_the_rack_and_the_level_fader_turns_it_down) {
  const std::string window = start_with_audio(TestInput::e1_note);
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(200ms);
  const double loud = recording_rms_dbfs_last(1.0);
  EXPECT_GT(loud, -40.0);
  const std::vector<std::uint32_t> meter_loud = capture_rect(window, kOutMeter);

  // The fader's minimum is 24 dB below the voice's level.
  click_at(window, kFaderLeftEndX, kFaderY);
  ASSERT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  std::this_thread::sleep_for(1200ms);
  EXPECT_LT(recording_rms_dbfs_last(0.5), loud - 15.0);
  EXPECT_NE(capture_rect(window, kOutMeter), meter_loud) << "the OUT meter shows the lower level";

  // A double-click resets the level, so the program closes without a prompt.
  double_click_at(window, kFaderLeftEndX, kFaderY);
  ASSERT_EQ(wait_for_window_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(AudioWindow, with_a_silent_input_demo_plays_the_riff_and_moves_the_out_meter_and_stop_silences_it) {
  const std::string window = start_with_audio(TestInput::silence);
  ASSERT_FALSE(window.empty());
  click_at(window, kDemoX, kDeckY);
  EXPECT_TRUE(eventually([&] { return recording_rms_dbfs_last(1.0) > -40.0; }, 20s)) << "the riff plays";
  const std::vector<std::uint32_t> meter = capture_rect(window, kOutMeter);
  EXPECT_TRUE(eventually([&] { return capture_rect(window, kOutMeter) != meter; }, 20s))
      << "the OUT meter follows the riff";

  // Stop: from a second after the program took the click on, the output is
  // silent. It has taken it once the button under the pointer is redrawn.
  const std::array<int, 4> button{kDemoX - 24, kDeckY - 10, 48, 20};
  const std::vector<std::uint32_t> playing = capture_rect(window, button);
  tool({"xdotool", "click", "1"});
  ASSERT_TRUE(eventually([&] { return capture_rect(window, button) != playing; }, 20s)) << "the demo did not stop";
  const double stopped_at = recording_seconds();
  ASSERT_TRUE(eventually([&] { return recording_seconds() > stopped_at + 1.4; }, 20s));
  EXPECT_LT(recording_rms_dbfs(stopped_at + 1.0, stopped_at + 1.4), -60.0);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

constexpr std::uint32_t kInTuneGreen = 0x52d498;

// A pixel of the in-tune green, or of the green over the gauge's background
// where a thin line covers a pixel only in part.
bool greenish(std::uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16 & 0xff), g = static_cast<int>(rgb >> 8 & 0xff),
            b = static_cast<int>(rgb & 0xff);
  return g >= 0x80 && g >= r + 0x40 && g >= b + 0x18;
}

// Whether the tuner gauge in `modal` (kTunerModal's pixels) shows the in-tune
// state: the needle, from its pivot disc up, and the centre tick above the
// scale, in the in-tune green. The scale's radius is 34 points; its centre
// tick stands 37.5 to 41.5 points above the pivot, the needle's tip 32.
bool gauge_shows_in_tune(const std::vector<std::uint32_t>& modal, std::string& why) {
  const int w = kTunerModal[2], h = kTunerModal[3];
  const auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= w || y >= h ? 0u : modal[static_cast<std::size_t>(y * w + x)];
  };
  // The pivot disc: the lowest pixels of exactly the green.
  int bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (at(x, y) == kInTuneGreen) bottom = y;
  if (bottom < 0) {
    why = "no pixel of #52d498";
    return false;
  }
  int sum_x = 0, count = 0;
  for (int x = 0; x < w; ++x)
    if (at(x, bottom) == kInTuneGreen) sum_x += x, ++count;
  const int pivot_x = sum_x / count, pivot_y = bottom - 2;

  const auto green_near = [&](int y, int half_width, bool exact) {
    for (int x = pivot_x - half_width; x <= pivot_x + half_width; ++x)
      if (exact ? at(x, y) == kInTuneGreen : greenish(at(x, y))) return true;
    return false;
  };
  int needle_rows = 0;
  for (int y = pivot_y - 30; y <= pivot_y - 8; ++y) needle_rows += green_near(y, 4, true);
  bool tick = false;
  for (int y = pivot_y - 42; y <= pivot_y - 37; ++y) tick = tick || green_near(y, 2, false);
  why = "pivot " + std::to_string(pivot_x) + "," + std::to_string(pivot_y) + ": needle rows " +
        std::to_string(needle_rows) + ", tick " + (tick ? "green" : "not green");
  return needle_rows >= 18 && tick;
}

TEST_F(AudioWindow, with_an_e1_note_the_tuner_button_opens_the_tuner_whose_gauge_shows_it_in_tune) {
  const std::string window = start_with_audio(TestInput::e1_note);
  ASSERT_FALSE(window.empty());
  click_at(window, kTunerX, kDeckY);
  std::this_thread::sleep_for(800ms);  // the modal opens and the needle settles
  // The reading is taken anew from each stretch of input; a few looks.
  std::string why;
  bool in_tune = false;
  for (int look = 0; look < 8 && !in_tune; ++look) {
    if (look > 0) std::this_thread::sleep_for(250ms);
    in_tune = gauge_shows_in_tune(capture_rect(window, kTunerModal), why);
  }
  EXPECT_TRUE(in_tune) << why;
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(AudioWindow, the_voice_stepper_steps_to_the_next_voice_and_back) {
  const std::string window = start_with_audio(TestInput::silence);
  ASSERT_FALSE(window.empty());
  click_at(window, kNextVoiceX, kDeckY);
  EXPECT_EQ(wait_for_window_title(window, kNextVoiceTitle), kNextVoiceTitle);
  std::this_thread::sleep_for(300ms);
  click_at(window, kPreviousVoiceX, kDeckY);
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(AudioWindow, after_a_fader_edit_slot_b_is_the_untouched_rack_and_slot_a_brings_the_edit_back) {
  const std::string window = start_with_audio(TestInput::silence);
  ASSERT_FALSE(window.empty());
  click_at(window, kFaderRightEndX, kFaderY);
  ASSERT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  std::this_thread::sleep_for(300ms);
  click_at(window, kSlotBX, kDeckY);
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  std::this_thread::sleep_for(300ms);
  click_at(window, kSlotAX, kDeckY);
  EXPECT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);

  // A double-click resets the level, so the program closes without a prompt.
  double_click_at(window, kFaderRightEndX, kFaderY);
  ASSERT_EQ(wait_for_window_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(AudioWindow, the_peak_guard_popover_opens_and_true_peak_changes_its_explanation_line) {
  const std::string window = start_with_audio(TestInput::silence);
  ASSERT_FALSE(window.empty());
  const std::vector<std::uint32_t> closed = capture_rect(window, kGuardLine);
  click_at(window, kPeakGuardX, kDeckY);
  std::this_thread::sleep_for(500ms);
  const std::vector<std::uint32_t> live = capture_rect(window, kGuardLine);
  EXPECT_NE(live, closed) << "the popover opened over the rail";
  click_at(window, kTruePeakX, kTruePeakY);
  ASSERT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  std::this_thread::sleep_for(300ms);
  const std::vector<std::uint32_t> true_peak = capture_rect(window, kGuardLine);
  EXPECT_NE(true_peak, live) << "the line names the lookahead";
  EXPECT_NE(true_peak, closed);

  // Live monitoring again: the first line and the voice as stored.
  click_at(window, kLiveMonitoringX, kTruePeakY);
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(capture_rect(window, kGuardLine), live);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

// What the program plays and hears, through the clocked test audio device:
// its output is recorded, its instrument input is silence or an E1 note.
#include <algorithm>
#include <set>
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

// The deck's controls by their labels (the tuner button's label is its
// reading, after "Tuner · ").
const std::string kPreviousVoice = "Previous voice";
const std::string kNextVoice = "Next voice";
const std::string kSlotA = "Switch to Slot A";
const std::string kSlotB = "Switch to Slot B";
const std::string kPeakGuard = "Peak Guard";

bool is_tuner_button(const Control& c) { return c.role == Role::button && c.label.rfind("Tuner \u00b7 ", 0) == 0; }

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

  std::array<int, 4> out_meter() {
    const std::optional<Control> out = wait_for_control(Role::other, "OUT");
    return out ? rect_of(*out) : std::array<int, 4>{};
  }
  void click_point(const std::string& window, std::array<int, 2> p) { click_at(window, p[0], p[1]); }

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
  const std::array<int, 4> meter = out_meter();
  const std::vector<std::uint32_t> meter_loud = capture_rect(window, meter);
  const std::optional<Control> fader = wait_for_level_fader();
  ASSERT_TRUE(fader);

  // The fader's minimum is 24 dB below the voice's level.
  const std::array<int, 2> left_end = fader_point(*fader, 0.0f);
  click_point(window, left_end);
  ASSERT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  // From a second after the change, the output is quieter, and the meter
  // has fallen with it.
  const double changed_at = recording_seconds();
  ASSERT_TRUE(eventually([&] { return recording_seconds() > changed_at + 1.5; }, 30s));
  EXPECT_LT(recording_rms_dbfs(changed_at + 1.0, changed_at + 1.5), loud - 15.0);
  EXPECT_TRUE(eventually([&] { return capture_rect(window, meter) != meter_loud; }, 20s))
      << "the OUT meter shows the lower level";

  // A double-click resets the level, so the program closes without a prompt.
  double_click_at(window, left_end[0], left_end[1]);
  ASSERT_EQ(wait_for_window_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(AudioWindow, with_a_silent_input_demo_plays_the_riff_and_moves_the_out_meter_and_stop_silences_it) {
  const std::string window = start_with_audio(TestInput::silence);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(click_control(window, Role::button, "Demo"));
  EXPECT_TRUE(eventually([&] { return recording_rms_dbfs_last(1.0) > -40.0; }, 20s)) << "the riff plays";
  const std::array<int, 4> meter_rect = out_meter();
  const std::vector<std::uint32_t> meter = capture_rect(window, meter_rect);
  EXPECT_TRUE(eventually([&] { return capture_rect(window, meter_rect) != meter; }, 20s))
      << "the OUT meter follows the riff";

  // Stop: from a second after the program took the click on, the output is
  // silent. It has taken it once the button reads Stop.
  ASSERT_TRUE(click_control(window, Role::button, "Stop"));
  ASSERT_TRUE(wait_for_control(Role::button, "Demo")) << "the demo did not stop";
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

// Whether the tuner gauge in `modal` (the pixels of the modal's rectangle
// `rect`) shows the in-tune
// state: the needle, from its pivot disc up, and the centre tick above the
// scale, in the in-tune green. The scale's radius is 34 points; its centre
// tick stands 37.5 to 41.5 points above the pivot, the needle's tip 32.
bool gauge_shows_in_tune(const std::vector<std::uint32_t>& modal, std::array<int, 4> rect, std::string& why) {
  const int w = rect[2], h = rect[3];
  if (modal.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
    why = "no capture of the modal";
    return false;
  }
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
  ASSERT_TRUE(click_control(window, is_tuner_button));
  ASSERT_TRUE(wait_for_control(Role::button, "Close") && wait_for_control(Role::selectable_label, "B"));
  // The gauge lies between the modal's close button and its row of string
  // chips (B E A D G), across the chips' left end to the button's right. The
  // modal grows in, so its place is read again from each frame's layout; the
  // needle settles and the reading is taken anew from each stretch of input.
  std::string why;
  const auto gauge_in_tune = [&] {
    const std::optional<Control> close = control(labelled(Role::button, "Close"));
    const std::optional<Control> low_b = control(labelled(Role::selectable_label, "B"));
    if (!close || !low_b) {
      why = "the tuner is not shown";
      return false;
    }
    Control between;
    between.visible = {{low_b->visible.min.x, close->visible.max.y}, {close->visible.max.x, low_b->visible.min.y}};
    const std::array<int, 4> gauge = rect_of(between);
    return gauge_shows_in_tune(capture_rect(window, gauge), gauge, why);
  };
  EXPECT_TRUE(eventually(gauge_in_tune, 20s)) << why;
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(AudioWindow, the_voice_stepper_steps_to_the_next_voice_and_back) {
  const std::string window = start_with_audio(TestInput::silence);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(click_control(window, Role::button, kNextVoice));
  EXPECT_EQ(wait_for_window_title(window, kNextVoiceTitle), kNextVoiceTitle);
  ASSERT_TRUE(click_control(window, Role::button, kPreviousVoice));
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(AudioWindow, after_a_fader_edit_slot_b_is_the_untouched_rack_and_slot_a_brings_the_edit_back) {
  const std::string window = start_with_audio(TestInput::silence);
  ASSERT_FALSE(window.empty());
  const std::optional<Control> fader = wait_for_level_fader();
  ASSERT_TRUE(fader);
  const std::array<int, 2> right_end = fader_point(*fader, 1.0f);
  click_point(window, right_end);
  ASSERT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  ASSERT_TRUE(click_control(window, Role::button, kSlotB));
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  ASSERT_TRUE(click_control(window, Role::button, kSlotA));
  EXPECT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);

  // A double-click resets the level, so the program closes without a prompt.
  double_click_at(window, right_end[0], right_end[1]);
  ASSERT_EQ(wait_for_window_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(AudioWindow, the_peak_guard_popover_opens_and_true_peak_changes_its_explanation_line) {
  const std::string window = start_with_audio(TestInput::silence);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(click_control(window, Role::button, kPeakGuard));
  // The explanation line: the label drawn right after the mode segments.
  const auto guard_line = [&] {
    std::optional<Control> line;
    if (const auto list = layout()) {
      bool after_modes = false;
      for (const Control& c : list->nodes) {
        if (c.role == Role::radio_button && c.label == "True peak") after_modes = true;
        if (after_modes && c.role == Role::label) {
          line = c;
          break;
        }
      }
    }
    return line;
  };
  ASSERT_TRUE(eventually([&] { return guard_line().has_value(); }, 30s)) << "the popover did not open";
  const std::string live = guard_line()->label;
  ASSERT_TRUE(click_control(window, Role::radio_button, "True peak"));
  ASSERT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  EXPECT_TRUE(eventually([&] { return guard_line() && guard_line()->label != live; }, 20s))
      << "the line names the lookahead";
  // The line as drawn follows the text.
  const std::array<int, 4> line_rect = rect_of(*guard_line());
  std::vector<std::uint32_t> true_peak;
  ASSERT_TRUE(eventually(
      [&] {
        std::vector<std::uint32_t> now = capture_rect(window, line_rect);
        const bool same = now == true_peak;
        true_peak = std::move(now);
        return same;
      },
      20s));

  // Live monitoring again: the first line and the voice as stored.
  ASSERT_TRUE(click_control(window, Role::radio_button, "Live monitoring"));
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  EXPECT_TRUE(eventually([&] { return guard_line() && guard_line()->label == live; }, 20s));
  EXPECT_TRUE(eventually([&] { return capture_rect(window, line_rect) != true_peak; }, 20s))
      << "the line as drawn changed back";
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

// A G♯1 at the input: the deck's tuner button and the status line read
// "G♯1", and the button draws it with its sharp sign before the tuner panel
// (which draws the note large) has ever been open: as after the panel was
// opened and closed, when the sign is there for certain.
TEST_F(AudioWindow, a_g_sharp1_at_the_input_reads_g_sharp1_in_the_tuner_button_and_status_line_at_once) {
  const std::string sharp_note = "G\u266f1";
  const std::string window = start_with_audio(TestInput::g_sharp1_note);
  ASSERT_FALSE(window.empty());
  // The pointer rests on the rack toolbar's count, a label no hover changes.
  const auto park = [&] {
    const std::optional<Control> count =
        wait_for_control([](const Control& c) { return c.role == Role::label && c.label.ends_with(" active"); });
    ASSERT_TRUE(count);
    const auto g = geometry(window);
    const std::array<int, 2> p = point_of(*count);
    tool({"xdotool", "mousemove", std::to_string(g[0] + p[0]), std::to_string(g[1] + p[1])});
  };
  park();
  const auto reads_the_note = [&](const Control& c) {
    return is_tuner_button(c) && c.label == "Tuner \u00b7 " + sharp_note;
  };
  const auto status_reads_the_note = [&](const Control& c) {
    return c.role == Role::label && c.label == sharp_note + " in tune";
  };
  const std::optional<Control> button = wait_for_control(reads_the_note);
  const std::optional<Control> status = wait_for_control(status_reads_the_note);
  ASSERT_TRUE(button && status);
  // The button's text, right of its status dot (whose colour follows the
  // reading's wobble).
  std::array<int, 4> text_area = rect_of(*button);
  text_area[0] += 20;
  text_area[2] -= 20;
  // The button as drawn, looked at over a few seconds while both read the
  // note; several looks are kept, since on a loaded machine a look may
  // catch a frame between readings.
  const auto looks = [&] {
    std::set<std::vector<std::uint32_t>> seen;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline || seen.empty()) {
      std::vector<std::uint32_t> now = capture_rect(window, text_area);
      if (control(reads_the_note) && control(status_reads_the_note)) seen.insert(std::move(now));
      if (std::chrono::steady_clock::now() > deadline + 60s) break;
      std::this_thread::sleep_for(100ms);
    }
    return seen;
  };
  const std::set<std::vector<std::uint32_t>> first = looks();
  ASSERT_FALSE(first.empty());

  ASSERT_TRUE(click_control(window, reads_the_note));
  ASSERT_TRUE(click_control(window, labelled(Role::button, "Close")));
  ASSERT_TRUE(wait_for_no_control(labelled(Role::selectable_label, "B"))) << "the tuner stayed open";
  park();
  const std::set<std::vector<std::uint32_t>> after = looks();
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const auto& look) { return first.contains(look); }))
      << "the note was drawn differently before the tuner was first open";
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

// The rack page in the program's own window: a card dragged by its grip
// reorders the chain, Ctrl+Z and Ctrl+Shift+Z take it back and forth, and a
// knob drag edits the rack. The pointer is parked away from the rack
// between steps, so hover states do not differ between captures.
#include <unistd.h>

#include <thread>

#include "program_fixture.hpp"

namespace rumble_kiln::shell::standalone::testing {
namespace {

using namespace std::chrono_literals;

const std::string kTitle = "\"Studio DI \u2014 Rumble Kiln\"";
const std::string kModifiedTitle = "\"\u2022 Studio DI \u2014 Rumble Kiln\"";

// Window points: the rack column (between the side panel and the studio
// rail, below the deck and above the status bar), a column inside the
// cards' left margin, and a parking place on the status bar.
constexpr int kColumnLeft = 244;
constexpr int kColumnRight = 940;
constexpr int kColumnTop = 84;
constexpr int kColumnBottom = 731;
constexpr int kPageTop = 124;
constexpr int kCardProbeX = 256;
constexpr int kParkX = 590;
constexpr int kParkY = 748;
constexpr std::uint32_t kBackground = 0x0d0e12;

struct CardSpan {
  int top = 0;
  int bottom = 0;
};

class RackWindow : public ProgramTest {
 protected:
  void move_to(int x, int y) {
    tool({"xdotool", "mousemove", std::to_string(origin_[0] + x), std::to_string(origin_[1] + y)});
  }
  void park() {
    move_to(kParkX, kParkY);
    std::this_thread::sleep_for(600ms);
  }
  void click(int x, int y) {
    move_to(x, y);
    tool({"xdotool", "sleep", "0.1", "click", "1"});
  }
  // A press at (x, y), ten steps to (x + dx, y + dy), a release.
  void drag(int x, int y, int dx, int dy) {
    move_to(x, y);
    tool({"xdotool", "sleep", "0.1", "mousedown", "1"});
    for (int step = 1; step <= 10; ++step) {
      move_to(x + dx * step / 10, y + dy * step / 10);
      tool({"xdotool", "sleep", "0.03"});
    }
    tool({"xdotool", "sleep", "0.1", "mouseup", "1"});
  }
  void key(const std::string& chord) { tool({"xdotool", "key", chord}); }
  std::vector<std::uint32_t> shot(const std::string& window) {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = capture(window, width, height);
    EXPECT_EQ(width, 1180);
    EXPECT_EQ(height, 760);
    return pixels;
  }
  // A capture once the meters behind the module screens have come to rest
  // (two captures of the rack column a moment apart agree).
  std::vector<std::uint32_t> settled_shot(const std::string& window) {
    std::vector<std::uint32_t> last = shot(window);
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(300ms);
      std::vector<std::uint32_t> now = shot(window);
      if (column(now) == column(last)) return now;
      last = std::move(now);
    }
    ADD_FAILURE() << "the rack column never came to rest";
    return last;
  }
  // The cards down the probe column: runs of pixels that are not the
  // window's background.
  static std::vector<CardSpan> cards(const std::vector<std::uint32_t>& pixels) {
    std::vector<CardSpan> runs;
    bool inside = false;
    for (int y = kPageTop; y < kColumnBottom && pixels.size() == 1180u * 760u; ++y) {
      const bool card = pixels[static_cast<std::size_t>(y * 1180 + kCardProbeX)] != kBackground;
      if (card && !inside) runs.push_back({y, y});
      if (card) runs.back().bottom = y;
      inside = card;
    }
    return runs;
  }
  static std::vector<std::uint32_t> column(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint32_t> out;
    for (int y = kColumnTop; y < kColumnBottom && pixels.size() == 1180u * 760u; ++y) {
      for (int x = kColumnLeft; x < kColumnRight; ++x) out.push_back(pixels[static_cast<std::size_t>(y * 1180 + x)]);
    }
    return out;
  }
  // Where two captures of the rack column first differ, and how many
  // pixels do.
  static std::string first_difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return "sizes differ";
    const int width = kColumnRight - kColumnLeft;
    std::size_t count = 0, first = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      if (count++ == 0) first = i;
    }
    if (count == 0) return "none";
    return std::to_string(count) + " pixels, first at x " +
           std::to_string(kColumnLeft + static_cast<int>(first) % width) + " y " +
           std::to_string(kColumnTop + static_cast<int>(first) / width);
  }
  std::string start() {
    use_no_audio_device();
    start_program();
    const std::string window = wait_for_window();
    if (window.empty()) return window;
    origin_ = geometry(window);
    park();
    return window;
  }

  std::array<int, 4> origin_{};
};

TEST_F(RackWindow, dragging_the_first_card_below_the_second_reorders_and_undo_redo_take_it_back_and_forth) {
  const std::string window = start();
  ASSERT_FALSE(window.empty());
  // A move selects the moved module: select the gate first (a click on its
  // name expands it, a second one collapses it again), so that undoing the
  // move leaves nothing different.
  // The two clicks land apart, so they make no double-click.
  const std::optional<Control> header = wait_for_control(Role::button, "Gate expand");
  ASSERT_TRUE(header);
  const std::array<int, 2> first = point_of(*header, 0.4f), second = point_of(*header, 0.6f);
  click(first[0], first[1]);
  ASSERT_TRUE(wait_for_control(Role::button, "Gate collapse"));
  click(second[0], second[1]);
  ASSERT_TRUE(wait_for_control(Role::button, "Gate expand"));
  park();
  const std::vector<std::uint32_t> before = settled_shot(window);
  const std::vector<CardSpan> start_cards = cards(before);
  ASSERT_GE(start_cards.size(), 3u);
  const int first_height = start_cards[0].bottom - start_cards[0].top;
  const int second_height = start_cards[1].bottom - start_cards[1].top;
  ASSERT_GT(second_height, first_height + 40) << "the gate is collapsed, the compressor expanded";

  // Into the gap under the compressor's card.
  drag_first_card_below_the_second(window);
  EXPECT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  park();
  const std::vector<CardSpan> moved = cards(shot(window));
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved[0].bottom - moved[0].top, second_height) << "the compressor's card is now the first";

  key("ctrl+z");
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  park();
  EXPECT_EQ(first_difference(column(settled_shot(window)), column(before)), "none")
      << "the rack column is drawn as before the drag";

  key("ctrl+shift+z");
  EXPECT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  send_delete_window(window);
  wait_for_exit(2s);
}

TEST_F(RackWindow, dragging_a_knob_upwards_marks_the_rack) {
  const std::string window = start();
  ASSERT_FALSE(window.empty());
  // The compressor's first knob.
  const std::optional<Control> knob = wait_for_control(Role::slider, "Threshold");
  ASSERT_TRUE(knob);
  const std::array<int, 2> centre = point_of(*knob);
  drag(centre[0], centre[1], 0, -60);
  EXPECT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  send_delete_window(window);
  wait_for_exit(2s);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

// The keyboard shortcuts in the program's own window: Space bypasses the
// rack and a second Space brings the same pixels back; Ctrl+Z and
// Ctrl+Shift+Z take an edit back and redo it; Ctrl+Comma opens the settings. Between steps the pointer
// rests on an empty spot of the rack column, so no hover changes a pixel.
#include <array>
#include <thread>

#include "program_fixture.hpp"

namespace rumble_kiln::shell::standalone::testing {
namespace {

using namespace std::chrono_literals;

const std::string kTitle = "\"Studio DI \u2014 Rumble Kiln\"";
const std::string kModifiedTitle = "\"\u2022 Studio DI \u2014 Rumble Kiln\"";

// Window points: an empty spot of the rack column to park the pointer on,
// the right end of the studio rail's Level fader, and the studio rail itself
// (dimmed while the rack is bypassed).
constexpr int kParkX = 600;
constexpr int kParkY = 400;
constexpr int kFaderRightEndX = 1160;
constexpr int kFaderY = 121;
constexpr int kRailLeft = 950;
constexpr int kRailRight = 1175;
constexpr int kRailTop = 90;
constexpr int kRailBottom = 700;

class Shortcuts : public ProgramTest {
 protected:
  std::string start() {
    start_program();
    const std::string window = wait_for_window();
    if (!window.empty()) {
      origin_ = geometry(window);
      park();
      std::this_thread::sleep_for(600ms);
    }
    return window;
  }
  void park() {
    tool({"xdotool", "mousemove", std::to_string(origin_[0] + kParkX), std::to_string(origin_[1] + kParkY)});
  }
  void key(const std::string& chord) {
    tool({"xdotool", "key", chord});
    std::this_thread::sleep_for(400ms);
  }
  // The studio rail's pixels.
  std::vector<std::uint32_t> rail(const std::string& window) {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> all = capture(window, width, height);
    std::vector<std::uint32_t> out;
    if (width < kRailRight || height < kRailBottom) return out;
    for (int y = kRailTop; y < kRailBottom; ++y) {
      for (int x = kRailLeft; x < kRailRight; ++x) out.push_back(all[static_cast<std::size_t>(y * width + x)]);
    }
    return out;
  }
  std::array<int, 4> origin_{};
};

TEST_F(Shortcuts, space_dims_the_studio_rail_and_a_second_space_restores_its_pixels) {
  const std::string window = start();
  ASSERT_FALSE(window.empty());
  const std::vector<std::uint32_t> before = rail(window);
  ASSERT_FALSE(before.empty());
  key("space");
  const std::vector<std::uint32_t> bypassed = rail(window);
  EXPECT_NE(bypassed, before) << "bypass dims the rail";
  EXPECT_EQ(wait_for_title(window, kTitle), kTitle) << "bypass does not modify the rack";
  key("space");
  EXPECT_EQ(rail(window), before);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(2s), 0);
}

TEST_F(Shortcuts, ctrl_z_takes_a_fader_edit_back_and_ctrl_shift_z_redoes_it) {
  const std::string window = start();
  ASSERT_FALSE(window.empty());
  tool({"xdotool", "mousemove", std::to_string(origin_[0] + kFaderRightEndX), std::to_string(origin_[1] + kFaderY),
        "sleep", "0.1", "click", "1"});
  ASSERT_EQ(wait_for_title(window, kModifiedTitle), kModifiedTitle);
  park();
  key("ctrl+z");
  EXPECT_EQ(wait_for_title(window, kTitle), kTitle);
  key("ctrl+shift+z");
  EXPECT_EQ(wait_for_title(window, kModifiedTitle), kModifiedTitle);
  key("ctrl+z");
  EXPECT_EQ(wait_for_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(2s), 0);
}

// Ctrl+Comma opens the settings, and while they are open Space bypasses
// nothing: the window looks the same before and after it.
TEST_F(Shortcuts, ctrl_comma_opens_the_settings_which_keep_space_from_bypassing) {
  const std::string window = start();
  ASSERT_FALSE(window.empty());
  key("ctrl+comma");
  std::this_thread::sleep_for(400ms);
  const std::vector<std::uint32_t> settings = rail(window);
  ASSERT_FALSE(settings.empty());
  key("space");
  EXPECT_EQ(rail(window), settings);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(2s), 0);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

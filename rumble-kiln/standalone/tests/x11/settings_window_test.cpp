// The settings dialog in the program's own window: the theme, accent and
// interface language chosen as a user would, stored, and found again at the
// next start.
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "program_fixture.hpp"

namespace rumble_kiln::shell::standalone::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Window points: the View menu title and its Settings entry; in the dialog
// the Light and Teal segments and the language select with its 简体中文
// option; the menu titles' band of the title bar; a quiet spot of the rack
// column for the pointer to rest on.
constexpr int kViewMenuX = 290;
constexpr int kMenuTitleY = 22;
constexpr int kSettingsEntryX = 390;
constexpr int kSettingsEntryY = 120;
constexpr int kLightX = 696;
constexpr int kLightY = 496;
constexpr int kTealX = 568;
constexpr int kTealY = 541;
constexpr int kLanguageX = 686;
constexpr int kLanguageY = 586;
constexpr int kSimplifiedChineseX = 686;
constexpr int kSimplifiedChineseY = 351;
constexpr int kMenuBand[4] = {180, 6, 360, 38};  // left, top, right, bottom
constexpr int kRestX = 600;
constexpr int kRestY = 600;
constexpr std::uint32_t kLightTitleBar = 0xf5f6f9;

class SettingsWindow : public ProgramTest {
 protected:
  // Every action here changes the picture (a menu or list opens or closes,
  // a choice lights up); the next one waits until the program has drawn it,
  // however long a loaded machine takes.
  std::vector<std::uint32_t> picture(const std::string& window) {
    int width = 0, height = 0;
    return capture(window, width, height);
  }
  void click(const std::string& window, int x, int y) {
    const auto g = geometry(window);
    const std::vector<std::uint32_t> before = picture(window);
    tool({"xdotool", "mousemove", std::to_string(g[0] + x), std::to_string(g[1] + y), "sleep", "0.1", "click", "1"});
    EXPECT_TRUE(wait_for_change(window, before)) << "nothing answered the click at " << x << "," << y;
  }
  void rest_pointer(const std::string& window) {
    const auto g = geometry(window);
    tool({"xdotool", "mousemove", std::to_string(g[0] + kRestX), std::to_string(g[1] + kRestY)});
    wait_for_rest(window);
  }
  void open_settings(const std::string& window) {
    click(window, kViewMenuX, kMenuTitleY);
    click(window, kSettingsEntryX, kSettingsEntryY);
  }
  void press_escape(const std::string& window) {
    const std::vector<std::uint32_t> before = picture(window);
    tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(wait_for_change(window, before)) << "Escape closed nothing";
  }
  std::uint32_t pixel(const std::string& window, int x, int y) {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = capture(window, width, height);
    if (x >= width || y >= height ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
      return 0;
    }
    return pixels[static_cast<std::size_t>(y * width + x)];
  }
  std::vector<std::uint32_t> menu_band(const std::string& window) {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = capture(window, width, height);
    std::vector<std::uint32_t> band;
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return band;
    for (int y = kMenuBand[1]; y < kMenuBand[3] && y < height; ++y) {
      for (int x = kMenuBand[0]; x < kMenuBand[2] && x < width; ++x)
        band.push_back(pixels[static_cast<std::size_t>(y * width + x)]);
    }
    return band;
  }
  std::string settings_text() {
    std::ifstream in(dir_ / "data" / "Velmora Software" / "Rumble Kiln" / "settings.json");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }
};

// Settings opens with Ctrl+Comma the first time and from the View menu the
// second.
TEST_F(SettingsWindow, light_teal_and_simplified_chinese_are_stored_and_come_back) {
  start_program();
  std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  rest_pointer(window);
  {
    const std::vector<std::uint32_t> before = picture(window);
    tool({"xdotool", "key", "ctrl+comma"});
    ASSERT_TRUE(wait_for_change(window, before)) << "Ctrl+Comma opened nothing";
  }
  click(window, kLightX, kLightY);
  click(window, kTealX, kTealY);
  EXPECT_TRUE(within(20s, [&] {
    const std::string text = settings_text();
    return text.find("\"appearance\": \"light\"") != std::string::npos &&
           text.find("\"accent\": \"teal\"") != std::string::npos;
  })) << settings_text();
  press_escape(window);
  rest_pointer(window);
  EXPECT_TRUE(within(20s, [&] { return pixel(window, 700, 20) == kLightTitleBar; }))
      << std::hex << pixel(window, 700, 20);
  const std::vector<std::uint32_t> english = menu_band(window);

  open_settings(window);
  click(window, kLanguageX, kLanguageY);
  click(window, kSimplifiedChineseX, kSimplifiedChineseY);
  press_escape(window);
  rest_pointer(window);
  const std::vector<std::uint32_t> chinese = menu_band(window);
  ASSERT_FALSE(chinese.empty());
  EXPECT_NE(chinese, english);
  send_delete_window(window);
  ASSERT_EQ(wait_for_exit(30s), 0);

  start_program();
  window = wait_for_window();
  ASSERT_FALSE(window.empty());
  rest_pointer(window);
  EXPECT_TRUE(within(20s, [&] { return pixel(window, 700, 20) == kLightTitleBar; })) << "still light";
  const std::vector<std::uint32_t> again = menu_band(window);
  EXPECT_EQ(again, chinese) << "the Chinese menu titles";
  EXPECT_NE(again, english);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

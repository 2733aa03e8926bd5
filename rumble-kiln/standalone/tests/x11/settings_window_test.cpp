// The settings dialog in the program's own window: the theme, accent and
// interface language chosen as a user would, stored, and found again at the
// next start.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "program_fixture.hpp"

namespace rumble_kiln::shell::standalone::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Window points: the menu titles' band of the title bar; a quiet spot of the
// window (the status bar) for the pointer to rest on; the title bar's colour
// in the light theme.
constexpr int kMenuBand[4] = {180, 6, 360, 38};  // left, top, right, bottom
constexpr int kRestX = 600;
constexpr int kRestY = 748;
constexpr std::uint32_t kLightTitleBar = 0xf5f6f9;

// The interface languages by their own names, as the language list shows them.
const std::vector<std::string> kLanguages = {"English",
                                             "\u7b80\u4f53\u4e2d\u6587",
                                             "\u7e41\u9ad4\u4e2d\u6587",
                                             "\u65e5\u672c\u8a9e",
                                             "\ud55c\uad6d\uc5b4",
                                             "Deutsch",
                                             "Fran\u00e7ais",
                                             "Espa\u00f1ol",
                                             "Portugu\u00eas",
                                             "\u0420\u0443\u0441\u0441\u043a\u0438\u0439"};

bool is_language_name(const std::string& label) {
  return std::find(kLanguages.begin(), kLanguages.end(), label) != kLanguages.end();
}
bool is_language_select(const Control& c) { return c.role == Role::combo_box && is_language_name(c.label); }
bool is_language_option(const Control& c) { return c.role == Role::selectable_label && is_language_name(c.label); }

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
  // The same for a control where the window's layout put it.
  void click(const std::string& window, const ControlMatch& match) {
    const std::optional<Control> c = wait_for_control([&](const Control& c) { return match(c) && shown(c); });
    ASSERT_TRUE(c);
    click(window, static_cast<int>(c->visible.centre().x), static_cast<int>(c->visible.centre().y));
  }
  // Picks a language from the open list, scrolling it with the wheel (over
  // the list) until the row's whole height is in view.
  void pick_language(const std::string& window, const std::string& language) {
    const ControlMatch row_match = labelled(Role::selectable_label, language);
    for (int turn = 0; turn < 20; ++turn) {
      const std::optional<Control> row = wait_for_control(row_match);
      ASSERT_TRUE(row);
      if (row->visible.min.y == row->rect.min.y && row->visible.max.y == row->rect.max.y) break;
      const std::optional<Control> other =
          wait_for_control([](const Control& c) { return is_language_option(c) && shown(c); });
      ASSERT_TRUE(other);
      const auto g = geometry(window);
      const bool down = row->rect.min.y >= row->visible.min.y;
      const std::array<int, 2> over = point_of(*other);
      // The list scrolls for a wheel turn over it once it has seen the
      // pointer there.
      tool({"xdotool", "mousemove", std::to_string(g[0] + over[0]), std::to_string(g[1] + over[1]), "sleep", "0.1",
            "click", down ? "5" : "4"});
      const auto moved = [&](const Control& c) { return row_match(c) && c.rect.min.y != row->rect.min.y; };
      // Not moved within a few seconds: the next turn tries again.
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      while (std::chrono::steady_clock::now() < deadline && wait_for_no_control(moved, 0ms)) {
        std::this_thread::sleep_for(50ms);
      }
    }
    click(window, Role::selectable_label, language);
  }
  void click(const std::string& window, Role role, const std::string& label) {
    SCOPED_TRACE(label);
    click(window, labelled(role, label));
  }
  void rest_pointer(const std::string& window) {
    const auto g = geometry(window);
    tool({"xdotool", "mousemove", std::to_string(g[0] + kRestX), std::to_string(g[1] + kRestY)});
    wait_for_rest(window);
  }
  void open_settings(const std::string& window) {
    click(window, Role::button, "View");
    click(window, Role::button, "Settings\u2026");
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
  click(window, Role::radio_button, "Light");
  click(window, Role::radio_button, "Teal");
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
  click(window, is_language_select);
  pick_language(window, kLanguages[1]);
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

// Each language picked from the list, which lies over other rows of the
// dialog (theme, accent, buffer, devices), changes the language and nothing
// else: no other choice of the dialog moves, and settings.json keeps every
// byte.
TEST_F(SettingsWindow, picking_each_language_changes_no_other_setting) {
  // Without audio nothing on the rack animates, so the window comes to rest
  // between picks.
  use_no_audio_device();
  // A first run leaves settings.json as the program writes it.
  start_program();
  std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  send_delete_window(window);
  ASSERT_EQ(wait_for_exit(30s), 0);
  const std::string stored = settings_text();

  start_program();
  window = wait_for_window();
  ASSERT_FALSE(window.empty());
  rest_pointer(window);
  tool({"xdotool", "key", "ctrl+comma"});
  ASSERT_TRUE(wait_for_control(is_language_select));
  // What the dialog shows chosen: every segment's state.
  const auto choices = [&] {
    std::vector<std::string> out;
    if (const auto list = layout()) {
      for (const Control& c : list->nodes) {
        if (c.role == Role::radio_button && c.selected) out.push_back(*c.selected ? "on" : "off");
      }
    }
    return out;
  };
  const std::vector<std::string> before = choices();
  ASSERT_GE(before.size(), 10u);
  for (std::size_t i = 1; i <= kLanguages.size(); ++i) {
    const std::string& language = kLanguages[i % kLanguages.size()];
    SCOPED_TRACE(language);
    click(window, is_language_select);
    pick_language(window, language);
    EXPECT_TRUE(wait_for_control(Role::combo_box, language));
    EXPECT_TRUE(wait_for_no_control(is_language_option)) << "the list closed";
    rest_pointer(window);
    EXPECT_EQ(choices(), before);
  }
  send_delete_window(window);
  ASSERT_EQ(wait_for_exit(30s), 0);
  EXPECT_EQ(settings_text(), stored);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

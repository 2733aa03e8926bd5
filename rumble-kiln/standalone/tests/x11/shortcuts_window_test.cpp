// The keyboard shortcuts in the program's own window: Space turns the
// toolbar's Bypass button into Bypassed and dims the cards and the studio
// rail, and a second Space brings the same pixels back; Ctrl+Z and
// Ctrl+Shift+Z take an edit back and redo it; Ctrl+Comma opens the
// settings. Between steps the pointer rests on the status bar, so no hover
// changes a pixel of the bands compared.
#include <array>
#include <span>
#include <thread>

#include "program_fixture.hpp"

namespace rumble_kiln::shell::standalone::testing {
namespace {

using namespace std::chrono_literals;

const std::string kTitle = "\"Studio DI \u2014 Rumble Kiln\"";
const std::string kModifiedTitle = "\"\u2022 Studio DI \u2014 Rumble Kiln\"";

// A spot of the status bar to park the pointer on.
constexpr int kParkX = 600;
constexpr int kParkY = 748;
constexpr std::uint32_t kBackground = 0x0d0e12;

struct Band {
  int left, top, right, bottom;
};

class Shortcuts : public ProgramTest {
 protected:
  // Without a sound device: running audio keeps the module screens moving,
  // and these tests compare pixels.
  std::string start() {
    use_no_audio_device();
    start_program();
    const std::string window = wait_for_window();
    if (!window.empty()) {
      origin_ = geometry(window);
      park();
      EXPECT_TRUE(wait_for_rest(window, 30s)) << "the window never came to rest";
      find_bands();
    }
    return window;
  }
  // Three bands of the window from where the layout put things: the rack
  // toolbar's row (from its Bypass button to the active count), the rack
  // page's cards below it down to the status bar, and the studio rail (the
  // Level fader's width, from the fader down to the last chain chip).
  void find_bands() {
    const std::optional<Control> bypass = wait_for_control(Role::button, "Bypass");
    const std::optional<Control> count =
        wait_for_control([](const Control& c) { return c.role == Role::label && c.label.ends_with(" active"); });
    const std::optional<Control> fader = wait_for_level_fader();
    const std::optional<Control> last_chip = wait_for_control(Role::button, "Limiter");
    ASSERT_TRUE(bypass && count && fader && last_chip);
    // The status line: the lowest label.
    std::optional<Control> status;
    const std::optional<orvix_kit::runtime::A11yList> list = layout();
    ASSERT_TRUE(list);
    for (const Control& c : list->nodes) {
      if (c.role == Role::label && (!status || c.rect.min.y > status->rect.min.y)) status = c;
    }
    ASSERT_TRUE(status);
    const auto i = [](float v) { return static_cast<int>(v); };
    toolbar_ = {i(bypass->rect.min.x), i(bypass->rect.min.y), i(count->rect.max.x), i(bypass->rect.max.y)};
    cards_ = {toolbar_.left, toolbar_.bottom + 2, toolbar_.right, i(status->rect.min.y)};
    rail_ = {i(fader->rect.min.x), i(fader->rect.min.y), i(fader->rect.max.x), i(last_chip->rect.max.y)};
    probe_x_ = toolbar_.left + 4;
  }
  void park() {
    tool({"xdotool", "mousemove", std::to_string(origin_[0] + kParkX), std::to_string(origin_[1] + kParkY)});
  }
  void key(const std::string& chord) { tool({"xdotool", "key", chord}); }
  // Polls (up to 20 s: the program may be slow to answer on a loaded
  // machine) until the band differs from `before`, or equals it.
  bool band_becomes(const std::string& window, Band b, const std::vector<std::uint32_t>& before, bool equal) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((band(window, b) == before) != equal) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  // The pixels of a band of the window, row by row.
  std::vector<std::uint32_t> band(const std::string& window, Band b) {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> all = capture(window, width, height);
    std::vector<std::uint32_t> out;
    if (width < b.right || height < b.bottom) return out;
    for (int y = b.top; y < b.bottom; ++y) {
      for (int x = b.left; x < b.right; ++x) out.push_back(all[static_cast<std::size_t>(y * width + x)]);
    }
    return out;
  }

  // The bands once the window has come to rest (two captures a moment
  // apart agree).
  std::vector<std::vector<std::uint32_t>> settled_bands(const std::string& window, std::span<const Band> bands) {
    const auto capture_all = [&] {
      std::vector<std::vector<std::uint32_t>> out;
      for (const Band& b : bands) out.push_back(band(window, b));
      return out;
    };
    std::vector<std::vector<std::uint32_t>> last = capture_all();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(200ms);
      std::vector<std::vector<std::uint32_t>> now = capture_all();
      if (now == last) return now;
      last = std::move(now);
    }
    ADD_FAILURE() << "the window never came to rest";
    return last;
  }

  std::array<int, 4> origin_{};
  Band toolbar_{}, cards_{}, rail_{};
  int probe_x_ = 0;  // a column inside the cards' left margin
};

TEST_F(Shortcuts, space_changes_the_bypass_button_and_dims_the_cards_and_a_second_space_restores_the_pixels) {
  const std::string window = start();
  ASSERT_FALSE(window.empty());
  const Band bands[] = {toolbar_, cards_, rail_};
  const std::vector<std::vector<std::uint32_t>> before = settled_bands(window, bands);
  ASSERT_FALSE(before[0].empty());
  key("space");
  EXPECT_TRUE(band_becomes(window, toolbar_, before[0], false)) << "the Bypass button reads Bypassed";
  // Cards show as runs of colour down a column inside their left margin;
  // where that column is all background there is no card to dim.
  bool cards_drawn = false;
  const int band_width = cards_.right - cards_.left;
  for (int y = 0; y < cards_.bottom - cards_.top; ++y) {
    cards_drawn |= before[1][static_cast<std::size_t>(y * band_width + probe_x_ - cards_.left)] != kBackground;
  }
  if (cards_drawn) {
    EXPECT_TRUE(band_becomes(window, cards_, before[1], false)) << "the cards are dimmed";
  }
  EXPECT_TRUE(band_becomes(window, rail_, before[2], false)) << "the studio rail is dimmed";
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle) << "bypass does not modify the rack";
  key("space");
  // The dimming eases back.
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_TRUE(band_becomes(window, bands[i], before[i], true)) << i;
  }
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(Shortcuts, ctrl_z_takes_a_fader_edit_back_and_ctrl_shift_z_redoes_it) {
  const std::string window = start();
  ASSERT_FALSE(window.empty());
  const std::optional<Control> fader = wait_for_level_fader();
  ASSERT_TRUE(fader);
  const std::array<int, 2> right_end = fader_point(*fader, 1.0f);
  click_at(window, right_end[0], right_end[1]);
  ASSERT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  park();
  key("ctrl+z");
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  key("ctrl+shift+z");
  EXPECT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  key("ctrl+z");
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

// Ctrl+Comma opens the settings, and while they are open Space bypasses
// nothing: the window looks the same before and after it.
TEST_F(Shortcuts, ctrl_comma_opens_the_settings_which_keep_space_from_bypassing) {
  const std::string window = start();
  ASSERT_FALSE(window.empty());
  const std::vector<std::uint32_t> closed = band(window, rail_);
  key("ctrl+comma");
  // Once the settings have opened over the rail and finished opening.
  ASSERT_TRUE(band_becomes(window, rail_, closed, false)) << "the settings did not open";
  const Band bands[] = {toolbar_, rail_};
  const std::vector<std::vector<std::uint32_t>> open = settled_bands(window, bands);
  ASSERT_FALSE(open[0].empty());
  key("space");
  const std::vector<std::vector<std::uint32_t>> after = settled_bands(window, bands);
  EXPECT_TRUE(after[0] == open[0]) << "the toolbar";
  EXPECT_TRUE(after[1] == open[1]) << "the studio rail";
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

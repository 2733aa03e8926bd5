// Saving a voice from the window as a user would, with the test audio device
// playing: drag a card by its grip, move the Level fader, Voice › Save
// voice…, type a name, Enter; the voice file, the title and the next start;
// quitting an edited rack through the quit sheet; and SIGTERM, SIGHUP and
// SIGINT, which end an edited program at once without the sheet.
#include <nlohmann/json.hpp>
#include <signal.h>

#include <fstream>
#include <thread>

#include "program_fixture.hpp"
#include "tools/test-support/eventually.hpp"

namespace rumble_kiln::shell::standalone::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::eventually;

// A point of the rack column that the quit sheet's scrim darkens.
constexpr int kBackdropX = 600;
constexpr int kBackdropY = 700;

class SaveWindow : public ProgramTest {
 protected:
  fs::path data() const { return dir_ / "data" / "Velmora Software" / "Rumble Kiln"; }
  fs::path presets() const { return data() / "presets"; }

  // The Level fader at a point of its groove (0: the left end, 1: the right).
  void click_fader(const std::string& window, float at) {
    const std::optional<Control> fader = wait_for_level_fader();
    ASSERT_TRUE(fader);
    const std::array<int, 2> p = fader_point(*fader, at);
    click_at(window, p[0], p[1]);
  }
  // Voice › Save voice…, the name typed into the sheet's field, Enter.
  void save_voice_as(const std::string& window, const std::string& name) {
    ASSERT_TRUE(click_control(window, Role::button, "Voice"));
    ASSERT_TRUE(click_control(window, Role::button, "Save voice\u2026"));
    ASSERT_TRUE(wait_for_control([](const Control& c) {
      return c.role == Role::text_field && c.label != "Find a voice";
    })) << "the save sheet did not open";
    // The field has focus from the sheet's first frame; the X server keeps
    // the keys in order, so Enter comes after the whole name.
    tool({"xdotool", "type", "--delay", "60", name});
    tool({"xdotool", "key", "Return"});
  }
  std::uint32_t pixel(const std::string& window, int x, int y) {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = capture(window, width, height);
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) || x >= width ||
        y >= height) {
      return 0;
    }
    return pixels[static_cast<std::size_t>(y * width + x)];
  }
};

const std::string kStudioModified = "\"\u2022 Studio DI \u2014 Rumble Kiln\"";
const std::string kNightPick = "\"Night Pick \u2014 Rumble Kiln\"";
const std::string kNightPickModified = "\"\u2022 Night Pick \u2014 Rumble Kiln\"";

TEST_F(SaveWindow, an_edited_rack_saved_as_night_pick_is_written_titled_and_back_at_the_next_start) {
  use_test_audio_device();
  start_program();
  std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());

  // A new order (Comp before Gate) and a new level.
  drag_first_card_below_the_second(window);
  ASSERT_EQ(wait_for_window_title(window, kStudioModified), kStudioModified);
  const std::optional<Control> fader = wait_for_level_fader();
  ASSERT_TRUE(fader && fader->value);
  const double level = *fader->value;
  click_fader(window, 1.0f);
  ASSERT_TRUE(wait_for_control([&](const Control& c) {
    return c.role == Role::slider && c.label == "Level" && c.rect == fader->rect && c.value && *c.value != level;
  })) << "the fader did not move";

  save_voice_as(window, "Night Pick");
  EXPECT_EQ(wait_for_window_title(window, kNightPick), kNightPick);

  const fs::path file = presets() / "Night Pick.rkpreset.json";
  ASSERT_TRUE(fs::exists(file)) << file;
  std::ifstream in(file);
  const nlohmann::json voice = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(voice.is_discarded());
  ASSERT_TRUE(voice.contains("chain") && voice["chain"].size() >= 2) << voice.dump();
  EXPECT_EQ(voice["chain"][0], "comp");
  EXPECT_EQ(voice["chain"][1], "gate");
  EXPECT_GT(voice["master"]["level_db"].get<double>(), 0.5) << voice.dump();

  send_delete_window(window);
  ASSERT_EQ(wait_for_exit(30s), 0);

  // The last voice comes back.
  start_program();
  window = wait_for_window("Night Pick");
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(wait_for_window_title(window, kNightPick), kNightPick);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(SaveWindow, closing_an_edited_rack_shows_the_quit_sheet_and_quit_without_saving_writes_nothing) {
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(wait_for_level_fader());
  // The rack as drawn (the window is black until its first picture lands).
  std::uint32_t before = 0;
  ASSERT_TRUE(eventually([&] { return (before = pixel(window, kBackdropX, kBackdropY)) != 0; }, 30s));
  click_fader(window, 0.6f);
  ASSERT_EQ(wait_for_window_title(window, kStudioModified), kStudioModified);

  send_delete_window(window);
  EXPECT_FALSE(wait_for_exit(1500ms).has_value()) << "the quit sheet holds the program";
  // The sheet's scrim is drawn once the program has taken the request.
  std::uint32_t dimmed = before;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((dimmed & 0xff) >= (before & 0xff) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    dimmed = pixel(window, kBackdropX, kBackdropY);
  }
  EXPECT_LT(dimmed & 0xff, before & 0xff) << std::hex << before << " -> " << dimmed << ": no scrim";

  ASSERT_TRUE(click_control(window, Role::button, "Quit without saving"));
  EXPECT_EQ(wait_for_exit(30s), 0);
  EXPECT_FALSE(fs::exists(presets()) && !fs::is_empty(presets())) << "a voice file was written";
}

TEST_F(SaveWindow, sigterm_with_unsaved_edits_ends_at_once_with_the_saved_voice_complete) {
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  click_fader(window, 1.0f);
  ASSERT_EQ(wait_for_window_title(window, kStudioModified), kStudioModified);
  save_voice_as(window, "Night Pick");
  ASSERT_EQ(wait_for_window_title(window, kNightPick), kNightPick);
  // New unsaved edits, and the saver's write of the last voice queued
  // moments before: SIGTERM must neither ask nor lose that write.
  click_fader(window, 0.6f);
  ASSERT_EQ(wait_for_window_title(window, kNightPickModified), kNightPickModified);
  ASSERT_EQ(::kill(program_, SIGTERM), 0);
  ASSERT_EQ(wait_for_exit(30s), 0);

  std::ifstream voice_in(data() / "presets" / "Night Pick.rkpreset.json");
  const nlohmann::json voice = nlohmann::json::parse(voice_in, nullptr, false);
  ASSERT_FALSE(voice.is_discarded());
  EXPECT_EQ(voice["name"], "Night Pick");
  EXPECT_GT(voice["master"]["level_db"].get<double>(), 0.5) << voice.dump();
  std::ifstream settings_in(data() / "settings.json");
  const nlohmann::json settings = nlohmann::json::parse(settings_in, nullptr, false);
  ASSERT_FALSE(settings.is_discarded());
  EXPECT_NE(settings.dump().find("Night Pick"), std::string::npos) << settings.dump();
  for (const auto& entry : fs::recursive_directory_iterator(data())) {
    EXPECT_EQ(entry.path().filename().string().find(".writing."), std::string::npos) << entry.path();
  }
}

// SIGHUP and SIGINT like SIGTERM; and with the quit sheet already asking
// (the window's own close request still asks), a signal ends the program.
TEST_F(SaveWindow, signals_end_an_edited_program_at_once_even_while_the_quit_sheet_asks) {
  const struct {
    int signal_number;
    bool sheet_open;
  } cases[] = {{SIGHUP, false}, {SIGINT, false}, {SIGTERM, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal_number);
    start_program();
    const std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    click_fader(window, 0.6f);
    ASSERT_EQ(wait_for_window_title(window, kStudioModified), kStudioModified);
    if (c.sheet_open) {
      send_delete_window(window);
      EXPECT_FALSE(wait_for_exit(1500ms).has_value()) << "the quit sheet holds the program";
    }
    ASSERT_EQ(::kill(program_, c.signal_number), 0);
    EXPECT_EQ(wait_for_exit(30s), 0);
  }
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

// The program's own window on a real (virtual) X server.
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "base/tests/hostile_files.hpp"
#include "program_fixture.hpp"

namespace rumble_kiln::shell::standalone::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The quotes belong to the value: it is compared with xprop's output, which prints a text property
// between quotes.
const std::string kTitle = "\"Studio DI \u2014 Rumble Kiln\"";

TEST(ProgramStart, without_a_usable_display_it_prints_only_the_start_failure) {
  // Each case pairs the variables given to the program with the exact text expected on stderr. An
  // empty DISPLAY or WAYLAND_DISPLAY counts as not set, as the expected message says.
  const struct {
    std::map<std::string, std::string> env;
    std::string err;
  } cases[] = {
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
       "Rumble Kiln could not start: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
      // Even when SDL is asked for it, the invisible offscreen driver is never used.
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}},
       "Rumble Kiln could not start: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
  };
  for (const auto& c : cases) {
    const Finished f = run_to_end({RK_PROGRAM_PATH}, c.env);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.err, c.err);
  }
  // A display that is not there: the one line, with SDL's reason.
  const Finished f = run_to_end({RK_PROGRAM_PATH}, {{"DISPLAY", ":97531"}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(f.status, 1);
  EXPECT_EQ(f.out, "");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. What follows the bracket is SDL's own wording and is left open.
  EXPECT_EQ(f.err.rfind("Rumble Kiln could not start: no display could be opened (", 0), 0u) << f.err;
  // Exactly one newline means that SDL's reason stays within the single line and nothing else is
  // printed after it.
  EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
}

using Window = ProgramTest;

// A kit-memory.json that is a FIFO, a link to a device, a link loop, a
// folder, a huge file or nested far too deep: the program starts on defaults.
TEST_F(Window, a_hostile_or_too_deep_kit_memory_file_starts_the_program_on_defaults) {
  const fs::path file = dir_ / "data" / "Velmora Software" / "Rumble Kiln" / "kit-memory.json";
  const auto& forms = rk_test::hostile_file_forms();
  // The loop runs one pass beyond the list: indexes below forms.size() plant a prepared form, and
  // the pass where form equals forms.size() writes the deeply nested JSON by hand.
  for (std::size_t form = 0; form <= forms.size(); ++form) {
    if (form < forms.size()) {
      SCOPED_TRACE(forms[form].form);
      rk_test::plant_hostile_file(file, form);
    } else {
      SCOPED_TRACE("nested 80 000 deep");
      // What the pass before planted has to go first: opening a FIFO for writing would block, and
      // opening a link would write to its target instead of making a plain file.
      fs::remove(file);
      std::ofstream(file) << R"({"version":1,"entries":[{"id":"1bffea27138e0d4b","type":"text","value":)"
                          << rk_test::deeply_nested_values()[0] << "}]}";
    }
    start_program();
    const std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    send_delete_window(window);
    // The passes share one data folder, so the program has to be gone before the next pass
    // replaces the file and starts it again. That is why this asserts rather than expects.
    ASSERT_EQ(wait_for_exit(30s), 0);
  }
}

TEST_F(Window, size_minimum_class_icon_and_utf8_title_under_any_locale) {
  // The plain C locale is the hard case, since its character set is not UTF-8; the title
  // properties have to come out the same under both.
  for (const std::string locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE("LC_ALL=" + locale);
    start_program(locale);
    const std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    const auto g = geometry(window);
    EXPECT_EQ(g[2], 1180);
    EXPECT_EQ(g[3], 760);
    EXPECT_NE(property(window, "WM_NORMAL_HINTS").find("program specified minimum size: 940 by 620"),
              std::string::npos);
    EXPECT_EQ(property(window, "WM_CLASS"),
              "WM_CLASS(STRING) = \"com.velmorasoftware.rumble-kiln\", \"com.velmorasoftware.rumble-kiln\"\n");
    EXPECT_EQ(property(window, "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = " + kTitle + "\n");
    EXPECT_EQ(property(window, "WM_NAME"), "WM_NAME(UTF8_STRING) = " + kTitle + "\n");
    // The icon's width and height, then its pixels.
    const std::string icon = tool({"xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"}).out;
    EXPECT_EQ(icon.rfind("_NET_WM_ICON(CARDINAL) = 256, 256, ", 0), 0u) << icon.substr(0, 200);
    send_delete_window(window);
    ASSERT_EQ(wait_for_exit(30s), 0);
  }
}

TEST_F(Window, a_close_request_or_the_close_control_ends_an_unmodified_program_with_status_0) {
  for (const bool by_control : {false, true}) {
    SCOPED_TRACE(by_control ? "close control" : "WM_DELETE_WINDOW");
    start_program();
    const std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    if (by_control) {
      EXPECT_TRUE(click_control(window, Role::button, "Close"));
    } else {
      send_delete_window(window);
    }
    EXPECT_EQ(wait_for_exit(30s), 0);
  }
  // Dear ImGui saves its window layout to imgui.ini unless that is turned off. The search comes
  // after both ways of closing, as the file may be written as late as shutdown.
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename(), "imgui.ini") << entry.path();
  }
}

TEST_F(Window, the_shell_paints_its_title_bar_deck_and_rack_column) {
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  // The window is black until its first picture lands.
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  // Pixels lie row by row, so (700, 20) in a window 1180 wide is index 20 * 1180 + 700 = 24300.
  // The lambda captures by reference and so reads the newest capture and its width.
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The size checks stand inside the loop because the loop's condition already indexes the pixels.
  // Running out of time does not fail here: the last capture goes on to the colour checks, which
  // then report what was found.
  do {
    pixels = capture(window, width, height);
    ASSERT_EQ(width, 1180);
    ASSERT_EQ(height, 760);
    ASSERT_EQ(pixels.size(), 1180u * 760u);
  } while (at(700, 20) == 0 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(at(700, 20), 0x0c0f14u) << "title bar";
  EXPECT_EQ(at(700, 60), 0x13171eu) << "deck";
  EXPECT_EQ(at(600, 121), 0x0d0e12u) << "rack column, between the toolbar row and the cards";
}

TEST_F(Window, under_openbox_the_title_bar_moves_maximizes_restores_and_minimizes_the_window) {
  // Without audio the module screens stand still and the window answers at
  // once (a maximized window redrawn every frame by a software renderer can
  // fall behind the double-clicks).
  use_no_audio_device();
  start_window_manager();
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(wait_for_managed(window));
  const auto g = geometry(window);
  // Polls every 50 ms for up to 30 s. The condition is asked once more at the end, so a change
  // that lands during the last sleep still counts.
  const auto wait_until = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    return done();
  };

  // A drag on empty bar space moves the window.
  const int x = g[0] + 650, y = g[1] + 20;
  tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  tool({"xdotool", "mousedown", "1"});
  // The pointer travels in ten small steps, as a hand would move it, and ends 10 * 5 = 50 pixels
  // right and 10 * 3 = 30 down. The window has to move by the same amounts.
  for (int step = 1; step <= 10; ++step) {
    tool({"xdotool", "mousemove", std::to_string(x + 5 * step), std::to_string(y + 3 * step)});
  }
  tool({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(wait_until([&] {
    const auto moved = geometry(window);
    return moved[0] == g[0] + 50 && moved[1] == g[1] + 30;
  })) << geometry(window)[0]
      << "," << geometry(window)[1];

  // A double-click there maximizes, another restores.
  const auto double_click = [&] {
    // The position is read afresh on each call, since both the drag and maximizing move the
    // window. The point clicked stays 650 right and 20 down from its corner.
    const auto now = geometry(window);
    // The whole gesture is one xdotool command. With a process for each press, the start-up times
    // would add to the 0.05 s pauses and could stretch the two clicks beyond a double-click.
    tool({"xdotool",
          "mousemove",
          std::to_string(now[0] + 650),
          std::to_string(now[1] + 20),
          "sleep",
          "0.1",
          "mousedown",
          "1",
          "sleep",
          "0.05",
          "mouseup",
          "1",
          "sleep",
          "0.05",
          "mousedown",
          "1",
          "sleep",
          "0.05",
          "mouseup",
          "1"});
  };
  const auto maximized = [&] {
    return property(window, "_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
  };
  double_click();
  EXPECT_TRUE(wait_until(maximized));
  EXPECT_EQ(geometry(window)[2], 1600);
  // Once the program has drawn the wider window (its close control at the
  // new right end), and apart from the last click.
  EXPECT_TRUE(wait_for_control([](const Control& c) { return c.label == "Close" && c.rect.max.x > 1500.0f; }));
  // Without this pause the next press could be counted together with the double-click before it.
  std::this_thread::sleep_for(400ms);
  double_click();
  EXPECT_TRUE(wait_until([&] { return !maximized(); }));
  // The size is waited for separately from the state, because the window manager's property and
  // the window's new geometry need not change at the same moment.
  EXPECT_TRUE(wait_until([&] { return geometry(window)[2] == 1180 && geometry(window)[3] == 760; }));

  // The minimize control iconifies it.
  EXPECT_TRUE(click_control(window, Role::button, "Minimize"));
  EXPECT_TRUE(wait_until([&] { return property(window, "WM_STATE").find("Iconic") != std::string::npos; }))
      << property(window, "WM_STATE");

  // The window is still iconified here, so this also checks that a close request ends a minimized
  // program with status 0.
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(Window, a_settled_window_sleeps) {
  // A running audio session animates the module screens; without one
  // nothing moves.
  use_no_audio_device();
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  // Reads the processor time the program has used so far, in clock ticks, as the sum of its user
  // and system time. The callers take the difference of two readings.
  const auto cpu_ticks = [this] {
    std::ifstream stat("/proc/" + std::to_string(program_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field of the stat line is the program's name in brackets, which may itself hold
    // spaces or brackets. Reading from two characters after the last closing bracket starts
    // cleanly at field 3, which is why the loop below counts from 3.
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i >= 14) ticks += std::stol(field);  // utime, stime
    }
    return ticks;
  };
  // Start-up (device listing, the first frames) is over once a whole
  // second passes nearly idle; a loaded machine takes longer to get there.
  const long tick = ::sysconf(_SC_CLK_TCK);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (bool idle = false; !idle;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never came to rest";
    const long start = cpu_ticks();
    std::this_thread::sleep_for(1s);
    // At the usual 100 ticks a second this allows 2 ticks in the second measured, or 2 percent of
    // one processor.
    idle = cpu_ticks() - start <= tick / 50;
  }
  // The measurement proper starts only after an idle second, so start-up work is not counted. At
  // 100 ticks a second, ten seconds hold 1000 ticks, and the program has to use fewer than 20 of
  // them.
  const long before = cpu_ticks();
  std::this_thread::sleep_for(10s);
  const double share = static_cast<double>(cpu_ticks() - before) / (10.0 * static_cast<double>(::sysconf(_SC_CLK_TCK)));
  EXPECT_LT(share, 0.02);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(Window, under_openbox_an_edge_drag_resizes_through_the_hit_test) {
  start_window_manager();
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(wait_for_managed(window));
  const auto g = geometry(window);
  // The point lies 3 pixels inside the bottom right corner. For a window of 1180 by 760 that is
  // (1177, 757) from its top left, close enough to both edges to resize width and height together.
  const int x = g[0] + g[2] - 3, y = g[1] + g[3] - 3;
  tool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  tool({"xdotool", "mousedown", "1"});
  // Ten steps of 10 and 6 pixels add up to the 100 and 60 by which the window has to grow.
  for (int step = 1; step <= 10; ++step) {
    tool({"xdotool", "mousemove", std::to_string(x + 10 * step), std::to_string(y + 6 * step)});
  }
  tool({"xdotool", "mouseup", "1"});
  std::array<int, 4> after{};
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Running out of time leaves the loop with the last geometry read, so the expectations below
  // show the size the window actually reached.
  while (true) {
    after = geometry(window);
    if (after[2] == g[2] + 100 && after[3] == g[3] + 60) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(after[2], g[2] + 100);
  EXPECT_EQ(after[3], g[3] + 60);
  EXPECT_EQ(after[0], g[0]) << "the top-left corner stays";
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

using Rack = ProgramTest;

// The bullet in front of the name marks a rack with unsaved changes; otherwise the title is the
// same as kTitle.
const std::string kModifiedTitle = "\"\u2022 Studio DI \u2014 Rumble Kiln\"";

TEST_F(Rack, a_click_on_the_level_fader_modifies_the_rack_and_a_double_click_restores_it) {
  // Without audio the window answers a double-click at once (a loaded
  // software renderer redrawing the animated screens can fall behind it).
  use_no_audio_device();
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(wait_for_rest(window, 30s));
  const std::optional<Control> fader = wait_for_level_fader();
  ASSERT_TRUE(fader);
  const auto g = geometry(window);
  const std::array<int, 2> right_end = fader_point(*fader, 1.0f);
  // The fader's point is relative to the window, while xdotool moves the pointer in screen
  // coordinates, so the window's origin is added.
  const std::string x = std::to_string(g[0] + right_end[0]), y = std::to_string(g[1] + right_end[1]);
  tool({"xdotool", "mousemove", x, y, "sleep", "0.1", "click", "1"});
  EXPECT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  EXPECT_TRUE(wait_for_rest(window, 30s));
  std::this_thread::sleep_for(400ms);  // a new click, not the first one's double
  // Both clicks go into one command to keep them 0.05 s apart. The level returning to its default
  // makes the rack match the voice again, so the bullet leaves the title.
  tool({"xdotool", "mousemove", x,       y,      "sleep",     "0.1", "mousedown", "1",    "sleep",   "0.05",
        "mouseup", "1",         "sleep", "0.05", "mousedown", "1",   "sleep",     "0.05", "mouseup", "1"});
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

TEST_F(Rack, dragging_a_chip_past_its_neighbour_modifies_the_rack_and_edit_undo_restores_it) {
  // Without audio nothing on screen moves by itself: each step waits until
  // the window has drawn the last one's answer.
  use_no_audio_device();
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(wait_for_rest(window, 30s));
  // The chain strip's first two chips, Gate above Comp.
  const std::optional<Control> gate = wait_for_control(Role::button, "Gate");
  const std::optional<Control> comp = wait_for_control(Role::button, "Comp");
  ASSERT_TRUE(gate && comp);
  // The distance between the tops of the two chips is one place in the strip. The drag covers one
  // and a half: with a pitch of 40 it is 60 pixels, which carries Gate beyond Comp but not over a
  // whole further place.
  const int pitch = static_cast<int>(comp->rect.min.y - gate->rect.min.y);
  const std::array<int, 2> from = point_of(*gate);
  drag_at(window, from[0], from[1], 0, pitch * 3 / 2);
  // Later steps need a modified rack: without this assertion, a drag that did nothing would let
  // the undo check pass on a title that had never changed.
  ASSERT_EQ(wait_for_window_title(window, kModifiedTitle), kModifiedTitle);
  EXPECT_TRUE(wait_for_rest(window, 30s));

  ASSERT_TRUE(click_control(window, Role::button, "Edit"));
  ASSERT_TRUE(click_control(window, Role::button, "Undo"));
  EXPECT_EQ(wait_for_window_title(window, kTitle), kTitle);
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

const std::string kVelvetTitle = "\"Velvet Slap \u2014 Rumble Kiln\"";
const std::string kVelvetModifiedTitle = "\"\u2022 Velvet Slap \u2014 Rumble Kiln\"";

TEST_F(Rack, a_voice_found_by_search_loads_and_a_module_tile_adds_its_module) {
  // Without audio nothing on screen moves by itself: each step waits until
  // the window has drawn the last one's answer.
  use_no_audio_device();
  start_program();
  const std::string window = wait_for_window();
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(wait_for_rest(window, 30s));
  // The click puts the keyboard focus into the field; the typed text would otherwise not reach the
  // search.
  ASSERT_TRUE(click_control(window, Role::text_field, "Find a voice"));
  tool({"xdotool", "type", "--delay", "60", "velvet"});
  // The list filtered down to the one voice.
  const auto listed = [](const Control& c) { return c.role == Role::selectable_label && c.label == "Studio DI"; };
  // The disappearance of another voice proves that the filter has been applied. Clicking earlier
  // could aim at the place where the row stood before the list shrank.
  EXPECT_TRUE(wait_for_no_control(listed)) << "the list was not filtered";
  ASSERT_TRUE(click_control(window, Role::selectable_label, "Velvet Slap"));
  ASSERT_EQ(wait_for_window_title(window, kVelvetTitle), kVelvetTitle);

  ASSERT_TRUE(click_control(window, Role::radio_button, "Modules"));
  ASSERT_TRUE(click_control(window, Role::selectable_label, "Stereo Image"));
  // Adding a module counts as an edit of the voice just loaded, so its title gains the bullet.
  EXPECT_EQ(wait_for_window_title(window, kVelvetModifiedTitle), kVelvetModifiedTitle);
}

TEST_F(Rack, the_stored_settings_bring_back_the_last_voice_and_the_light_theme) {
  const fs::path folder = dir_ / "data" / "Velmora Software" / "Rumble Kiln";
  // The settings have to be on disk before the program starts, and the stream below does not
  // create missing folders.
  fs::create_directories(folder);
  std::ofstream(folder / "settings.json") << R"({
  "schemaVersion": 1,
  "audio": {
    "input": null,
    "output": null,
    "sampleRate": 96000,
    "bufferFrames": 128
  },
  "lastPreset": {
    "name": "Velvet Slap",
    "bank": "factory"
  },
  "appearance": {
    "appearance": "light",
    "accent": "teal"
  }
})";
  start_program();
  const std::string window = wait_for_window("Velvet Slap");
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(wait_for_window_title(window, kVelvetTitle), kVelvetTitle);
  // The title can be right before the first picture is drawn, so the window gets half a second to
  // paint.
  std::this_thread::sleep_for(500ms);
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = capture(window, width, height);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // These bounds keep the pixel read below, column 100 of row 700, inside the capture.
  ASSERT_GT(width, 100);
  ASSERT_GT(height, 700);
  EXPECT_EQ(pixels[static_cast<std::size_t>(700 * width + 100)], 0xeceff4u) << "side panel";
  send_delete_window(window);
  EXPECT_EQ(wait_for_exit(30s), 0);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

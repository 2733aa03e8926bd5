#include "xvfb_fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace orvix_kit::child::testing {

void XvfbTest::SetUp() {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(pipe_fds[1], 3);
    if (pipe_fds[0] != 3) ::close(pipe_fds[0]);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    // No autorepeat within a test's time: a key the test holds while a
    // loaded machine pumps slowly would otherwise come back as repeats.
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
             "-ardelay", "3600000", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  server_pid_ = pid;
  std::string number;
  pollfd ready{pipe_fds[0], POLLIN, 0};
  // Many servers starting at once on a loaded machine take their time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (number.find('\n') == std::string::npos) {
    GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
  }
  number.erase(number.find('\n'));
  if (const char* old = std::getenv("DISPLAY")) {
    had_display_ = true;
    old_display_ = old;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  connection_ = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(connection_), 0);
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

void XvfbTest::stop_server() {
  if (connection_ != nullptr) xcb_disconnect(std::exchange(connection_, nullptr));
  if (server_pid_ > 0) {
    ::kill(server_pid_, SIGTERM);
    int status = 0;
    ::waitpid(std::exchange(server_pid_, -1), &status, 0);
  }
}

void XvfbTest::TearDown() {
  stop_server();
  if (had_display_)
    ::setenv("DISPLAY", old_display_.c_str(), 1);
  else
    ::unsetenv("DISPLAY");
}

xcb_window_t XvfbTest::make_parent(std::uint8_t depth, std::uint16_t width, std::uint16_t height) {
  const xcb_window_t window = xcb_generate_id(connection_);
  if (depth == 24) {
    const std::uint32_t values[] = {screen_->black_pixel};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
  } else {
    xcb_visualid_t visual = 0;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem > 0; xcb_depth_next(&depths)) {
      if (depths.data->depth != depth) continue;
      for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem > 0; xcb_visualtype_next(&v)) {
        if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) visual = v.data->visual_id;
      }
    }
    EXPECT_NE(visual, 0u) << "the server offers no depth-" << int{depth} << " visual";
    const xcb_colormap_t colormap = xcb_generate_id(connection_);
    xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual);
    const std::uint32_t values[] = {0, 0, colormap};
    xcb_create_window(connection_, depth, window, screen_->root, 0, 0, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
  }
  xcb_map_window(connection_, window);
  sync();
  return window;
}

void XvfbTest::sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

xcb_window_t XvfbTest::focus() {
  auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
  const xcb_window_t window = reply->focus;
  std::free(reply);
  return window;
}

void XvfbTest::send_xembed(xcb_window_t window, std::uint32_t message) {
  const char name[] = "_XEMBED";
  auto* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom->atom;
  event.data.data32[0] = XCB_CURRENT_TIME;
  event.data.data32[1] = message;
  std::free(atom);
  xcb_send_event(connection_, 0, window, 0, reinterpret_cast<const char*>(&event));
  sync();
}

void XvfbTest::fake(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y) {
  xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? screen_->root : XCB_NONE,
                      x, y, 0);
  sync();
}

void XvfbTest::click(std::uint8_t button, std::int16_t x, std::int16_t y) {
  fake(XCB_MOTION_NOTIFY, 0, x, y);
  fake(XCB_BUTTON_PRESS, button);
  fake(XCB_BUTTON_RELEASE, button);
}

ChildInput XvfbTest::pump_until(X11ChildWindow& window, const std::function<bool(const ChildInput&)>& done) {
  ChildInput gathered;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    auto input = window.pump_child_events(1.0f);
    EXPECT_TRUE(input.has_value()) << (input ? "" : input.error().message());
    if (!input) break;
    for (auto& event : input->frame.events) gathered.frame.events.push_back(std::move(event));
    for (bool change : input->focus_changes) gathered.focus_changes.push_back(change);
    gathered.focused = input->focused;
    gathered.frame.modifiers = input->frame.modifiers;
    gathered.frame.screen_size = input->frame.screen_size;
    if (done(gathered)) break;
    window.wait_child_events(std::chrono::milliseconds(20));
  }
  return gathered;
}

ChildInput XvfbTest::pump_settled(X11ChildWindow& window) {
  sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto input = window.pump_child_events(1.0f);
  EXPECT_TRUE(input.has_value()) << (input ? "" : input.error().message());
  return input ? std::move(*input) : ChildInput{};
}

std::string describe(const ChildInput& input) {
  static constexpr const char* kButtons[] = {"Primary", "Secondary", "Middle", "Extra1", "Extra2"};
  std::string out;
  for (const auto& event : input.frame.events) {
    if (!out.empty()) out += ' ';
    if (const auto* key = std::get_if<runtime::KeyEvent>(&event)) {
      out += std::string(key->pressed ? "+" : "-") + std::string(runtime::key_name(key->key));
    } else if (const auto* text = std::get_if<runtime::TextEvent>(&event)) {
      out += "text:" + text->text;
    } else if (const auto* moved = std::get_if<runtime::PointerMovedEvent>(&event)) {
      out += fmt::format("move@{},{}", moved->pos.x, moved->pos.y);
    } else if (const auto* button = std::get_if<runtime::PointerButtonEvent>(&event)) {
      out += fmt::format("{}{}@{},{}", button->pressed ? "+" : "-", kButtons[static_cast<int>(button->button)],
                         button->pos.x, button->pos.y);
    } else if (std::holds_alternative<runtime::PointerGoneEvent>(event)) {
      out += "gone";
    } else if (const auto* wheel = std::get_if<runtime::WheelEvent>(&event)) {
      out += fmt::format("wheel {},{}{}", wheel->delta.x, wheel->delta.y,
                         wheel->unit == runtime::WheelUnit::lines ? "" : "pt");
    } else {
      out += "?";
    }
  }
  return out;
}

}  // namespace orvix_kit::child::testing

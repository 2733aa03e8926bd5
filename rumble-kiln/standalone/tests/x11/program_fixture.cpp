/*
 * Runs the real program on a private Xvfb server with a temporary home, works it through X11
 * command-line tools, and judges it by window pixels, accessibility records and recorded sound.
 * SetUp makes the folders and the server; a test then writes an audio configuration if it needs
 * another one, starts the window manager if wanted, starts the program and waits for its window.
 * Child processes go through spawn(), and the short-lived tools also through run_to_end(), which
 * collects their output. Waiting is done by polling against a steady-clock deadline, because the
 * program reports its progress through X and the layout file. The folder, the display name and the
 * process ids are the shared state, and TearDown releases them.
 */
#include "program_fixture.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace rumble_kiln::shell::standalone::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Inherited entries whose name is in `changes` are dropped first and the non-empty values appended
// after, so a changed variable occurs once in the result. An empty value is dropped in the first
// pass and skipped in the second, which is how a variable gets unset.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!changes.contains(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) env.push_back(name + "=" + value);
  }
  return env;
}

// Starts argv; when out/err are given their pipes' read ends are returned.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const fs::path& cwd,
            int* out, int* err, int extra_fd = -1) {
  // posix_spawnp takes arrays of mutable char pointers ended by a null. The pointers lead into
  // `args` and `envs`, so neither vector may change between here and the spawn.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  std::vector<std::string> envs = environment_with(env);
  std::vector<char*> cenv;
  for (auto& e : envs) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  // Without a requested pipe, or when pipe() fails, the child's stream goes to /dev/null instead,
  // so it never writes into the test's own output.
  if (out != nullptr && ::pipe(out_pipe) == 0) {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (err != nullptr && ::pipe(err_pipe) == 0) {
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Descriptor 3 is the number SetUp names to Xvfb with -displayfd; the two must stay the same.
  if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
  // The actions run in the child before the program is loaded, so a relative program path
  // containing a slash would be resolved from `cwd`, not from the test's folder.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  // posix_spawnp returns an error number and does not promise a usable pid on failure. The -1 is
  // what callers test for, and stop() ignores it.
  if (::posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends: a pipe reports its end when the last writer is gone,
  // and drain() would otherwise wait on the test's own copy.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (err_pipe[1] >= 0) ::close(err_pipe[1]);
  if (out != nullptr) *out = out_pipe[0];
  if (err != nullptr) *err = err_pipe[0];
  return pid;
}

// Reads both pipes to their ends.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::string* sinks[] = {&out, &err};
  int open_fds = 2;
  while (open_fds > 0 && ::poll(fds.data(), fds.size(), 20000) > 0) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hang-up sets revents even without POLLIN, so it gets past this test and the read below
      // then returns 0. Closed entries have fd -1, which poll() skips.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
}

// SIGTERM, then SIGKILL after 3 s: a program with unsaved edits answers
// SIGTERM as a close request and waits in its quit prompt.
void stop(pid_t& pid) {
  // kill() with 0 would signal the test's own process group and with -1 every process it may
  // signal, so an unset pid has to stop here.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 60; ++i) {
    // With WNOHANG the call returns 0 while the child still runs; the pid comes back once it has
    // ended and been reaped.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  pid = -1;
}

}  // namespace

// The output is drained before waitpid(): a child with more output than a pipe holds could not
// exit while nobody reads. If the program cannot be started, the result keeps its default status
// of -1 and empty texts.
Finished run_to_end(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                    const fs::path& cwd) {
  int out = -1, err = -1;
  Finished f;
  const pid_t pid = spawn(argv, env, cwd, &out, &err);
  if (pid < 0) return f;
  drain(out, err, f.out, f.err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return f;
}

// A fatal failure or a skip in here keeps the test body from running, but GoogleTest still calls
// TearDown, so whatever was already started is stopped there.
void ProgramTest::SetUp() {
  char name[] = "/tmp/rk-window-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  dir_ = name;
  fs::create_directories(dir_ / "home");
  fs::create_directories(dir_ / "data");
  fs::create_directories(dir_ / "cwd");
  // Playback into the null device; capture from a card that is not there
  // (the null device never blocks a reader, so a capture thread would spin).
  std::ofstream(dir_ / "home" / ".asoundrc")
      << "pcm.!default {\n  type asym\n  playback.pcm \"null\"\n  capture.pcm { type hw card 29 }\n}\n";

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // With -displayfd the server picks a free display number itself and writes it to the pipe, so
  // tests running side by side do not collide. -noreset keeps the server from resetting when its
  // last client leaves, which happens often here because the tools connect and disconnect one
  // after another.
  server_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"}, {}, {},
                  nullptr, nullptr, pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::string number;
  pollfd ready{pipe_fds[0], POLLIN, 0};
  // Many servers starting at once on a loaded machine take their time.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // The number may arrive in pieces, and the newline alone shows that it is complete: a first read
  // of "10" could be the start of "104\n".
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    // The test closed its own write end above, so 0 bytes means that the server has gone; waiting
    // on for the deadline would be pointless.
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  if (number.find('\n') == std::string::npos) GTEST_SKIP() << "Xvfb could not start (is xvfb installed?)";
  display_ = ":" + number.substr(0, number.find('\n'));
}

// Clients go before the server, so that the program ends by its own SIGTERM handling and not by
// losing its display. The folder goes last, when those processes no longer write into it; the
// error code keeps a failed removal from throwing.
void ProgramTest::TearDown() {
  stop(program_);
  stop(window_manager_);
  stop(server_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

// Returns once the root window carries the property by which a window manager announces itself.
// The fatal checks leave this helper, not the calling test.
void ProgramTest::start_window_manager() {
  window_manager_ = spawn({"openbox", "--sm-disable"}, {{"DISPLAY", display_}, {"HOME", (dir_ / "home").string()}}, {},
                          nullptr, nullptr);
  ASSERT_GT(window_manager_, 0);
  for (int i = 0; i < 100; ++i) {
    if (tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos) return;
    std::this_thread::sleep_for(50ms);
  }
  FAIL() << "openbox did not start";
}

// Replaces the whole .asoundrc, as use_test_audio_device() does too, so the later of the two calls
// decides. Unlike the file from SetUp, this one leaves playback without a device as well.
void ProgramTest::use_no_audio_device() {
  std::ofstream(dir_ / "home" / ".asoundrc") << "pcm.!default {\n  type hw\n  card 29\n}\n";
}

void ProgramTest::start_program(const std::string& lc_all) {
  std::error_code ec;
  // Records left by an earlier run in the same test would otherwise pass for the new program's
  // first frame.
  fs::remove(layout_path(), ec);
  // Empty values unset the variables: without WAYLAND_DISPLAY the desktop's own Wayland session is
  // not offered to the program, and without LANG the locale does not fall back to the developer's.
  std::map<std::string, std::string> env{{"DISPLAY", display_},
                                         {"RUMBLE_KILN_TEST_ACCESSIBILITY_FILE", layout_path().string()},
                                         {"WAYLAND_DISPLAY", ""},
                                         {"HOME", (dir_ / "home").string()},
                                         {"RUMBLE_KILN_DATA_HOME", (dir_ / "data").string()},
                                         {"XDG_DATA_HOME", ""},
                                         {"LC_ALL", lc_all},
                                         {"LANG", ""}};
  // Applied after the defaults, so a test can override one of them, or unset it with an empty
  // value.
  for (const auto& [name, value] : program_env_) env[name] = value;
  program_ = spawn({program_path_.empty() ? std::string(RK_PROGRAM_PATH) : program_path_.string()}, env, dir_ / "cwd",
                   nullptr, nullptr);
  ASSERT_GT(program_, 0);
}

// What remains after the prefix and the newline are cut still has xprop's quotation marks, so
// `title` must be given with them: "Studio DI" including the quotes. On a timeout the last text is
// returned, and a comparison in the test then shows what was there instead.
std::string ProgramTest::wait_for_window_title(const std::string& window, const std::string& title) {
  const std::string prefix = "_NET_WM_NAME(UTF8_STRING) = ";
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (true) {
    seen = property(window, "_NET_WM_NAME");
    if (seen.rfind(prefix, 0) == 0) seen = seen.substr(prefix.size());
    if (!seen.empty() && seen.back() == '\n') seen.pop_back();
    if (seen == title || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(50ms);
  }
  return seen;
}

std::string ProgramTest::wait_for_window(const std::string& voice) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    // The search may list several windows, one id per line; the first is taken. Ids are decimal
    // text and are passed on to the other tools as they are.
    const Finished found = tool({"xdotool", "search", "--class", "com.velmorasoftware.rumble-kiln"});
    if (found.status == 0 && !found.out.empty()) {
      const std::string window = found.out.substr(0, found.out.find('\n'));
      // The App's first frame sets the voice title.
      if (property(window, "_NET_WM_NAME").find(voice) != std::string::npos) return window;
    }
    std::this_thread::sleep_for(50ms);
  }
  // Does not end the test: the caller gets an empty id and has to check it if the following steps
  // depend on the window.
  ADD_FAILURE() << "the program showed no window";
  return {};
}

// WM_STATE is set by a window manager, so without start_window_manager() this waits out its 30 s
// and returns false.
bool ProgramTest::wait_for_managed(const std::string& window) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (property(window, "WM_STATE").find("Normal") == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

bool ProgramTest::wait_for_rest(const std::string& window, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int width = 0, height = 0;
  std::vector<std::uint32_t> last = capture(window, width, height);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    std::vector<std::uint32_t> now = capture(window, width, height);
    // Two failed captures are both empty and would compare equal, so an empty one does not count
    // as rest.
    if (!now.empty() && now == last) return true;
    last = std::move(now);
  }
  return false;
}

bool ProgramTest::wait_for_change(const std::string& window, const std::vector<std::uint32_t>& before,
                                  std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int width = 0, height = 0;
  // The picture is compared before the clock is looked at, so even a limit of zero makes one
  // comparison.
  while (capture(window, width, height) == before) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  // A screen that animates never rests; a moment is enough then.
  wait_for_rest(window, 1s);
  return true;
}

// Tells three outcomes apart: an exit code, -1 for a program ended by a signal, and nullopt for
// one still running, which stays in `program_` for TearDown to stop.
std::optional<int> ProgramTest::wait_for_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(program_, &status, WNOHANG) == program_) {
      // The process has been reaped and the system may reuse its pid, so TearDown must not signal
      // it.
      program_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// Blocks until the tool has ended. Apart from DISPLAY it inherits the test's environment,
// including the real HOME.
Finished ProgramTest::tool(const std::vector<std::string>& argv) { return run_to_end(argv, {{"DISPLAY", display_}}); }

std::string ProgramTest::property(const std::string& window, const std::string& name) {
  return tool({"xprop", "-id", window, name}).out;
}

// Keys are searched with the newline before them, so they match at the start of a line and not
// inside another name. In "WINDOW=7\nX=100\n" the match for "X=" is at the newline; skipping it
// and the key leaves "100", and stoi stops at the line's end. A value that is not found stays -1.
std::array<int, 4> ProgramTest::geometry(const std::string& window) {
  const std::string out = tool({"xdotool", "getwindowgeometry", "--shell", window}).out;
  std::array<int, 4> g{-1, -1, -1, -1};
  const char* keys[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
  for (int i = 0; i < 4; ++i) {
    const auto at = out.find(std::string("\n") + keys[i]);
    if (at != std::string::npos) g[i] = std::stoi(out.substr(at + 1 + std::strlen(keys[i])));
  }
  return g;
}

// Sends the message a window manager sends when a window's close button is used, so the program
// can still ask about unsaved edits. It needs no window manager running.
void ProgramTest::send_delete_window(const std::string& window) {
  Display* d = XOpenDisplay(display_.c_str());
  ASSERT_NE(d, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = static_cast<Window>(std::stoul(window));
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. XCloseDisplay()
  // then flushes it out; until that point it may sit in Xlib's buffer.
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(d);
}

// Parses the XWD file written by xwd: a header of big-endian 32-bit words, a colour table, then
// the pixel rows. Returns an empty vector if the file is too short, in which case `width` and
// `height` may be unchanged or already set.
std::vector<std::uint32_t> ProgramTest::capture(const std::string& window, int& width, int& height) {
  const fs::path file = dir_ / "shot.xwd";
  EXPECT_EQ(tool({"xwd", "-silent", "-id", window, "-out", file.string()}).status, 0);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto word = [&](std::size_t i) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v = v << 8 | static_cast<unsigned char>(bytes[i * 4 + static_cast<std::size_t>(b)]);
    return v;
  };
  // word() does not check its index, so this test must come before the first use of it; the fixed
  // header is 25 words, or 100 bytes.
  if (bytes.size() < 100) return {};
  const std::uint32_t header = word(0), byte_order = word(7), bits_per_pixel = word(11), line = word(12),
                      colours = word(19);
  width = static_cast<int>(word(4));
  height = static_cast<int>(word(5));
  EXPECT_EQ(bits_per_pixel, 32u);
  // The header size includes the window name after the fixed fields, and a colour table entry
  // takes 12 bytes. With a header of 107 and 256 colours the pixels start at 107 + 3072 = 3179.
  const std::size_t start = header + colours * 12;
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are stepped by the file's own line length, which may include padding beyond width *
      // 4.
      const std::size_t at = start + static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x) * 4;
      if (at + 4 > bytes.size()) return {};
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      // Byte order 0 stores the lowest byte first, so the bytes 12 0e 0d 00 become 0x0d0e12. The
      // unused fourth byte is left out, so it cannot make equal pictures differ.
      pixels.push_back(byte_order == 0 ? (p[2] << 16 | p[1] << 8 | p[0]) : (p[1] << 16 | p[2] << 8 | p[3]));
    }
  }
  return pixels;
}

// Window points become root points by adding the window's place: (20, 30) in a window at (100, 50)
// is (120, 80). The pause lets the program take in the pointer's arrival before the press.
void ProgramTest::click_at(const std::string& window, int x, int y) {
  const auto g = geometry(window);
  tool({"xdotool", "mousemove", std::to_string(g[0] + x), std::to_string(g[1] + y), "sleep", "0.1", "click", "1"});
}

void ProgramTest::click_and_wait(const std::string& window, int x, int y) {
  int width = 0, height = 0;
  // Must be taken before the click; a later picture could already contain the effect, and no
  // change would then be seen.
  const std::vector<std::uint32_t> before = capture(window, width, height);
  click_at(window, x, y);
  EXPECT_TRUE(wait_for_change(window, before)) << "nothing answered the click at " << x << "," << y;
}

std::vector<std::uint32_t> ProgramTest::capture_rect(const std::string& window, std::array<int, 4> rect) {
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = capture(window, width, height);
  std::vector<std::uint32_t> out;
  // A file cut short sets the size but yields no pixels; indexing by that size would read outside
  // the vector.
  if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return out;
  // The rectangle is clipped to the window, so the result can be smaller than asked for: x = -5
  // with width 10 gives the five columns 0 to 4.
  for (int y = std::max(rect[1], 0); y < std::min(rect[1] + rect[3], height); ++y)
    for (int x = std::max(rect[0], 0); x < std::min(rect[0] + rect[2], width); ++x)
      out.push_back(
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
  return out;
}

void ProgramTest::drag_at(const std::string& window, int x, int y, int dx, int dy) {
  // The place is read once, so the path stays fixed on the screen even if the window should move
  // during the drag.
  const auto g = geometry(window);
  const auto move = [&](int px, int py) {
    tool({"xdotool", "mousemove", std::to_string(g[0] + px), std::to_string(g[1] + py), "sleep", "0.03"});
  };
  move(x, y);
  tool({"xdotool", "sleep", "0.1", "mousedown", "1"});
  // Multiplying before dividing makes the tenth step land exactly on the target: dx = 25 gives 2
  // at step 1, 12 at step 5 and 25 at step 10.
  for (int step = 1; step <= 10; ++step) move(x + dx * step / 10, y + dy * step / 10);
  tool({"xdotool", "sleep", "0.1", "mouseup", "1"});
}

std::vector<std::pair<int, int>> ProgramTest::rack_card_rows(const std::string& window) {
  // The probe column, the page's top below the rack toolbar, the status bar's
  // top, and the dark window background.
  constexpr int kProbeX = 256, kPageTop = 124, kPageBottom = 731;
  constexpr std::uint32_t kBackground = 0x0d0e12;
  // One pixel wide, so index i of the result is window row kPageTop + i. A shorter window cuts
  // rows off the bottom and leaves that relation intact.
  const std::vector<std::uint32_t> column = capture_rect(window, {kProbeX, kPageTop, 1, kPageBottom - kPageTop});
  std::vector<std::pair<int, int>> rows;
  bool inside = false;
  for (std::size_t i = 0; i < column.size(); ++i) {
    const bool card = column[i] != kBackground;
    const int y = kPageTop + static_cast<int>(i);
    // A run opens with its first row as both ends, and the next line moves the second end down.
    // Card pixels in rows 130 to 132 give (130, 132); a card reaching the column's end needs no
    // closing step.
    if (card && !inside) rows.emplace_back(y, y);
    if (card) rows.back().second = y;
    inside = card;
  }
  return rows;
}

fs::path ProgramTest::layout_path() const { return dir_ / "layout.txt"; }

// Reads the file anew on every call, so polling callers see the newest frame written. A missing
// file means no frame yet.
std::optional<orvix_kit::runtime::A11yList> ProgramTest::layout() const {
  std::ifstream in(layout_path(), std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return orvix_kit::runtime::a11y_list_parse(text);
}

std::uint64_t ProgramTest::frames_shown() const {
  const std::optional<orvix_kit::runtime::A11yList> list = layout();
  return list ? list->frame : 0;
}

namespace {

// Searches from the back because nodes are listed in drawing order, so an overlay's control wins
// over an equal one beneath it. The result is a copy and outlives the list.
std::optional<Control> last_match(const std::optional<orvix_kit::runtime::A11yList>& list, const ControlMatch& match) {
  if (!list) return std::nullopt;
  for (auto it = list->nodes.rbegin(); it != list->nodes.rend(); ++it) {
    if (match(*it)) return *it;
  }
  return std::nullopt;
}

std::string role_and_label_list(const std::optional<orvix_kit::runtime::A11yList>& list) {
  std::string out;
  if (!list) return "no frame shown";
  for (const Control& c : list->nodes) {
    out += std::string(orvix_kit::runtime::a11y_role_name(c.role)) + " \"" + c.label + "\"; ";
  }
  return out;
}

}  // namespace

std::array<int, 2> ProgramTest::point_of(const Control& c, float fx, float fy) {
  return {static_cast<int>(std::lround(c.visible.min.x + fx * c.visible.width())),
          static_cast<int>(std::lround(c.visible.min.y + fy * c.visible.height()))};
}

std::array<int, 4> ProgramTest::rect_of(const Control& c) {
  const int x = static_cast<int>(std::ceil(c.visible.min.x)), y = static_cast<int>(std::ceil(c.visible.min.y));
  return {x, y, static_cast<int>(std::floor(c.visible.max.x)) - x, static_cast<int>(std::floor(c.visible.max.y)) - y};
}

bool ProgramTest::shown(const Control& c) { return c.visible.width() >= 2.0f && c.visible.height() >= 2.0f; }

std::optional<Control> ProgramTest::control(const ControlMatch& match) const { return last_match(layout(), match); }

// The label is moved into the matcher, which can therefore be kept after the caller's string is
// gone. The comparison is exact, including marks such as an ellipsis.
ControlMatch ProgramTest::labelled(Role role, std::string label) {
  return [role, label = std::move(label)](const Control& c) { return c.role == role && c.label == label; };
}

std::optional<Control> ProgramTest::wait_for_control(const ControlMatch& match, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // The list is kept for the failure text, so the message describes the very frame that was
    // searched, not a later one.
    const std::optional<orvix_kit::runtime::A11yList> list = layout();
    if (std::optional<Control> found = last_match(list, match)) return found;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no such control was drawn; the last frame had: " << role_and_label_list(list);
      return std::nullopt;
    }
    std::this_thread::sleep_for(50ms);
  }
}

std::optional<Control> ProgramTest::wait_for_control(Role role, const std::string& label,
                                                     std::chrono::milliseconds limit) {
  // Adds the wanted role and label to a failure reported by the overload below, which knows just a
  // predicate.
  SCOPED_TRACE("control " + std::string(orvix_kit::runtime::a11y_role_name(role)) + " \"" + label + "\"");
  return wait_for_control(labelled(role, label), limit);
}

// Leaves the verdict to the caller and reports no failure itself. Before the first frame nothing
// can match, so it returns true at once.
bool ProgramTest::wait_for_no_control(const ControlMatch& match, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (last_match(layout(), match)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

bool ProgramTest::click_control(const std::string& window, const ControlMatch& match) {
  // A frame drawn before the window last changed size may have put the
  // control elsewhere: it must lie inside the window as it is now.
  const auto g = geometry(window);
  const auto inside = [&](const Control& c) {
    return c.visible.max.x <= static_cast<float>(g[2]) && c.visible.max.y <= static_cast<float>(g[3]);
  };
  // Holds references to `match` and `g`, so it must not outlive this call. The wait and the
  // settling loop share it, so both judge the same control.
  const ControlMatch target = [&](const Control& c) { return match(c) && shown(c) && inside(c); };
  std::optional<Control> c = wait_for_control(target);
  if (!c) return false;
  // A control that slides or grows in (a menu, a sheet) is clicked where it
  // comes to rest: once its place has held for a moment.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (auto held_since = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
    const std::optional<Control> now = control(target);
    // A frame without the control neither counts as movement nor restarts the 250 ms; the last
    // known place is kept.
    if (!now) continue;
    if (now->visible != c->visible) {
      c = now;
      held_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - held_since >= 250ms) {
      break;
    }
  }
  // Reached also when the 10 s run out on a control that keeps moving; the click then goes to the
  // place seen last.
  const std::array<int, 2> centre = point_of(*c);
  click_at(window, centre[0], centre[1]);
  return true;
}

bool ProgramTest::click_control(const std::string& window, Role role, const std::string& label) {
  SCOPED_TRACE("control " + std::string(orvix_kit::runtime::a11y_role_name(role)) + " \"" + label + "\"");
  return click_control(window, labelled(role, label));
}

std::optional<Control> ProgramTest::wait_for_level_fader() {
  const std::optional<Control> out = wait_for_control(Role::other, "OUT");
  if (!out) return std::nullopt;
  return wait_for_control([&](const Control& c) {
    // The left edges are compared exactly, so the fader is found as long as the layout lines it up
    // with the OUT meter. The full rectangles are used, as scrolling can trim the visible ones.
    return c.role == Role::slider && c.label == "Level" && c.rect.min.x == out->rect.min.x && shown(c);
  });
}

// Maps 0 to 1 onto 1 % to 97 % of the visible width, at 70 % of its height. For a fader 200 wide
// starting at x = 100, `at` = 0.5 gives 0.49 * 200 = 98, so x = 198.
std::array<int, 2> ProgramTest::fader_point(const Control& fader, float at) {
  return point_of(fader, 0.01f + 0.96f * at, 0.7f);
}

void ProgramTest::drag_first_card_below_the_second(const std::string& window) {
  const std::optional<Control> power = wait_for_control(Role::button, "Gate power");
  const std::optional<Control> third = wait_for_control(Role::button, "Octave expand");
  const std::optional<Control> last_of_second = wait_for_control(Role::button, "Sidechain");
  ASSERT_TRUE(power && third && last_of_second);
  const std::array<int, 2> grip{static_cast<int>(power->rect.min.x) - 12, point_of(*power)[1]};
  // The middle between the second card's last control and the third card's first one. With edges
  // at 400 and 440 the target is 420, and a grip at 300 is dragged down by 120.
  const int gap = static_cast<int>((last_of_second->rect.max.y + third->rect.min.y) / 2.0f);
  drag_at(window, grip[0], grip[1], 0, gap - grip[1]);
}

void ProgramTest::use_test_audio_device(TestInput input) {
  const fs::path home = dir_ / "home";
  audio_.playback_file = home / "recording.f32";
  // An empty capture path stands for silence; clearing it also undoes the note of an earlier call.
  audio_.capture_file.clear();
  if (input == TestInput::e1_note) {
    // 206 whole cycles: the five seconds loop without a seam.
    audio_.capture_file = home / "e1.f32";
    ASSERT_TRUE(test_audio_device::write_samples(
        audio_.capture_file,
        test_audio_device::sine(test_audio_device::kE1Hz, 0.5, 5.0, audio_.rate, audio_.channels)));
  } else if (input == TestInput::g_sharp1_note) {
    // 519 whole cycles of G♯1 (51.913 Hz with A4 at 440 Hz) in 479 880
    // frames at 48 kHz: the note the file holds is 519 * 48000 / 479880 Hz.
    constexpr double kCycles = 519.0, kFrames = 479880.0;
    audio_.capture_file = home / "g-sharp1.f32";
    // Frequency times duration is 519 cycles at any rate, so the loop stays seamless, but the
    // pitch is G♯1 only at 48 kHz: 519 * 48000 / 479880 is about 51.913 Hz.
    ASSERT_TRUE(test_audio_device::write_samples(
        audio_.capture_file, test_audio_device::sine(kCycles * audio_.rate / kFrames, 0.5, kFrames / audio_.rate,
                                                     audio_.rate, audio_.channels)));
  }
  // Replaces the null device set by SetUp. The temporary stream closes at the end of the
  // statement, so the file is complete before a program can read it.
  std::ofstream(home / ".asoundrc") << test_audio_device::asoundrc_text(audio_);
}

fs::path ProgramTest::recording_path() const { return audio_.playback_file; }

std::uint32_t ProgramTest::recording_rate() const { return audio_.rate; }

// A frame is one float per channel: with 2 channels 8 bytes, so 384000 bytes are 48000 frames, or
// 1 s at 48 kHz. The integer division drops a frame only partly written. Without a file the length
// is 0.
double ProgramTest::recording_seconds() const {
  std::error_code ec;
  const auto bytes = fs::file_size(audio_.playback_file, ec);
  if (ec) return 0.0;
  return static_cast<double>(bytes / (sizeof(float) * audio_.channels)) / audio_.rate;
}

// Times count from the start of the recording, on the same scale as recording_seconds(), so a mark
// taken there can be used here. The whole file is read again on each call.
double ProgramTest::recording_rms_dbfs(double begin_s, double end_s) const {
  const std::vector<float> samples = test_audio_device::read_samples(audio_.playback_file, audio_.channels);
  return test_audio_device::rms_dbfs(
      test_audio_device::time_range(samples, begin_s, end_s, audio_.rate, audio_.channels));
}

// Measured back from the end of the file as it is at the moment of reading, so the span moves on
// while the program plays.
double ProgramTest::recording_rms_dbfs_last(double seconds) const {
  const std::vector<float> samples = test_audio_device::read_samples(audio_.playback_file, audio_.channels);
  return test_audio_device::rms_dbfs(test_audio_device::last_seconds(samples, seconds, audio_.rate, audio_.channels));
}

}  // namespace rumble_kiln::shell::standalone::testing

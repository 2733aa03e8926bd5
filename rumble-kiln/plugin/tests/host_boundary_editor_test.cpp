// The editor in the project's test host, for real: rk-plugin-host opens the
// built bundle's editor in X11 windows under an Xvfb this test starts, or on
// the frame surface, and writes the settled pictures as PNG files.
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/hostile_files.hpp"

namespace host_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Png {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

std::optional<Png> read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Png png;
  png.width = image.width;
  png.height = image.height;
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr) == 0) return std::nullopt;
  return png;
}

// The share of pixels that differ between two pictures of one size.
double differing_share(const Png& a, const Png& b) {
  std::size_t differ = 0;
  for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
    if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ++differ;
  }
  return static_cast<double>(differ) / static_cast<double>(a.rgb.size() / 3);
}

// What the picture is made of: its most common colour and its share, and
// the share of pixels much brighter than that colour (text).
struct Makeup {
  std::array<std::uint8_t, 3> background{};
  double background_share = 0.0;
  double bright_share = 0.0;
};

[[maybe_unused]] Makeup makeup_of(const Png& p) {
  std::map<std::array<std::uint8_t, 3>, std::size_t> counts;
  for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) ++counts[{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]}];
  Makeup m;
  std::size_t most = 0;
  for (const auto& [colour, n] : counts) {
    if (n > most) most = n, m.background = colour;
  }
  const double pixels = static_cast<double>(p.rgb.size() / 3);
  const int level = m.background[0] + m.background[1] + m.background[2];
  std::size_t bright = 0;
  for (const auto& [colour, n] : counts) {
    if (colour[0] + colour[1] + colour[2] > level + 180) bright += n;
  }
  m.background_share = static_cast<double>(most) / pixels;
  m.bright_share = static_cast<double>(bright) / pixels;
  return m;
}

// The frames the host reported for an instance ("instance 2: 201 frames
// presented"), or -1.
int frames_presented(const std::string& out, const std::string& instance) {
  for (std::size_t at = out.find(instance); at != std::string::npos; at = out.find(instance, at + 1)) {
    const std::size_t number = at + instance.size();
    const std::size_t end = out.find(" frames presented", number);
    if (end != std::string::npos && out.find('\n', number) > end) return std::stoi(out.substr(number, end - number));
  }
  return -1;
}

class HostBoundaryEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/rk-editor-host-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "cwd");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    server_ = ::fork();
    if (server_ == 0) {
      ::dup2(fds[1], 3);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "2560x1600x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // Many servers starting at once on a loaded machine take their time.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) GTEST_SKIP() << "Xvfb could not start (is xvfb installed?)";
    display_ = ":" + number.substr(0, number.find('\n'));
  }
  void TearDown() override {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs a shell command line in the test's folder with the display and a
  // data folder of its own; its exit status and output.
  int run(const std::string& command, std::string& out) {
    const std::string line = "cd '" + (dir_ / "cwd").string() + "' && DISPLAY=" + display_ + " HOME='" +
                             (dir_ / "home").string() + "' RUMBLE_KILN_DATA_HOME='" + (dir_ / "data").string() +
                             "' XDG_DATA_HOME= " + command + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // rk-plugin-host --editor … on the built bundle.
  int host(const std::string& options, std::string& out) {
    return run(std::string("'") + RK_PLUGIN_HOST_PATH + "' " + options + " '" + RK_PLUGIN_BUNDLE_DIR + "'", out);
  }
  std::optional<Png> picture(const std::string& name) { return read_png(dir_ / name); }
  std::string shot(const std::string& name) { return "--screenshot '" + (dir_ / name).string() + "'"; }

  fs::path dir_;
  std::string display_;
  pid_t server_ = -1;
};

TEST_F(HostBoundaryEditor, x11_window_and_frame_surface_show_the_same_picture) {
  std::string out;
  ASSERT_EQ(host("--editor x11 " + shot("x11.png"), out), 0) << out;
  ASSERT_EQ(host("--editor surface " + shot("surface.png"), out), 0) << out;
  const auto x11 = picture("x11-1.png");
  const auto surface = picture("surface-1.png");
  ASSERT_TRUE(x11 && surface) << out;
  EXPECT_EQ(x11->width, 1180u);
  EXPECT_EQ(x11->height, 760u);
  EXPECT_EQ(surface->width, 1180u);
  EXPECT_EQ(differing_share(*x11, *surface), 0.0);
  // No settings.json: the dark theme's background, with text on it.
  const Makeup m = makeup_of(*x11);
  EXPECT_GE(m.background_share, 0.3);
  EXPECT_GT(m.background[0] + m.background[1] + m.background[2], 0);
  EXPECT_LT(m.background[0] + m.background[1] + m.background[2], 120);
  EXPECT_GE(m.bright_share, 0.005);
}

// A kit-memory.json nested far too deep (arrays, objects, an unclosed run)
// in the data folder: the editor opens on defaults, the same picture as
// without the file, and the host lives on.
TEST_F(HostBoundaryEditor, a_kit_memory_file_nested_too_deep_opens_the_editor_on_defaults) {
  std::string out;
  ASSERT_EQ(host("--editor x11 " + shot("plain.png"), out), 0) << out;
  const fs::path memory = dir_ / "data" / "Velmora Software" / "Rumble Kiln" / "kit-memory.json";
  fs::create_directories(memory.parent_path());
  int form = 0;
  for (const std::string& value : rk_test::deeply_nested_values()) {
    std::ofstream(memory, std::ios::trunc)
        << R"({"version":1,"entries":[{"id":"1bffea27138e0d4b","type":"text","value":)" << value << "}]}";
    const std::string name = "deep" + std::to_string(++form);
    ASSERT_EQ(host("--editor x11 " + shot(name + ".png"), out), 0) << out;
    const auto plain = picture("plain-1.png"), deep = picture(name + "-1.png");
    ASSERT_TRUE(plain && deep) << out;
    EXPECT_EQ(differing_share(*plain, *deep), 0.0);
  }
}

TEST_F(HostBoundaryEditor, keys_typed_with_xtest_reach_the_editor) {
  std::string out;
  ASSERT_EQ(host("--editor x11 " + shot("plain.png"), out), 0) << out;
  // A click into the voice search field, then a name typed there.
  ASSERT_EQ(host("--editor x11 --click 110,144 --type slap " + shot("typed.png"), out), 0) << out;
  const auto plain = picture("plain-1.png"), typed = picture("typed-1.png");
  ASSERT_TRUE(plain && typed) << out;
  EXPECT_GT(differing_share(*plain, *typed), 0.005);

  // The deck's Save opens the save sheet with its name field focused; a name
  // typed there and Enter save that voice into the shared bank.
  const fs::path saved = dir_ / "data" / "Velmora Software" / "Rumble Kiln" / "presets" / "night slap.rkpreset.json";
  ASSERT_FALSE(fs::exists(saved));
  ASSERT_EQ(host("--editor x11 --click 274,64 --type 'night slap\\n' " + shot("saved.png"), out), 0) << out;
  std::ifstream file(saved);
  const std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(document.find("\"night slap\""), std::string::npos) << out << document;
  const auto after = picture("saved-1.png");
  ASSERT_TRUE(after) << out;
  EXPECT_GT(differing_share(*plain, *after), 0.005);  // the sheet closed on the saved voice
}

// A host whose window is still 419 × 1 when attached() runs and that lays
// it out a moment later through the X server alone (no onSize, as its
// allocation equals getSize): the editor follows the parent and shows the
// whole picture, the same as in a host that had its window ready.
TEST_F(HostBoundaryEditor, a_parent_laid_out_after_attach_gets_the_whole_picture) {
  std::string out;
  ASSERT_EQ(host("--editor x11 " + shot("ready.png"), out), 0) << out;
  ASSERT_EQ(host("--editor x11 --late-parent 419x1 " + shot("late.png"), out), 0) << out;
  const auto ready = picture("ready-1.png"), late = picture("late-1.png");
  ASSERT_TRUE(ready && late) << out;
  ASSERT_EQ(late->width, 1180u);
  ASSERT_EQ(late->height, 760u);
  EXPECT_EQ(differing_share(*ready, *late), 0.0);
}

TEST_F(HostBoundaryEditor, scale_two_doubles_the_child_window) {
  std::string out;
  ASSERT_EQ(host("--editor x11 --scale 2 " + shot("big.png"), out), 0) << out;
  const auto big = picture("big-1.png");
  ASSERT_TRUE(big) << out;
  EXPECT_EQ(big->width, 2360u);
  EXPECT_EQ(big->height, 1520u);
}

TEST_F(HostBoundaryEditor, two_editors_at_once_each_show_their_own_picture) {
  std::string out;
  // Studio DI and a voice with another chain, the same pointer motion over
  // each editor.
  ASSERT_EQ(host("--editor surface --instances 2 --voice 0 --voice 20 --input-frames 200 " + shot("pair.png"), out), 0)
      << out;
  for (const char* instance : {"instance 1: ", "instance 2: "}) {
    EXPECT_GE(frames_presented(out, instance), 200) << out;  // each through a few hundred frames
  }
  ASSERT_EQ(host("--editor surface --voice 0 --input-frames 200 " + shot("first.png"), out), 0) << out;
  ASSERT_EQ(host("--editor surface --voice 20 --input-frames 200 " + shot("second.png"), out), 0) << out;
  const auto pair_1 = picture("pair-1.png"), pair_2 = picture("pair-2.png");
  const auto first = picture("first-1.png"), second = picture("second-1.png");
  ASSERT_TRUE(pair_1 && pair_2 && first && second) << out;
  EXPECT_EQ(differing_share(*pair_1, *first), 0.0);
  EXPECT_EQ(differing_share(*pair_2, *second), 0.0);
  EXPECT_GT(differing_share(*first, *second), 0.001);  // the two voices do look different
}

TEST_F(HostBoundaryEditor, attach_and_remove_cycles_leave_nothing_behind) {
  for (const char* embedding : {"x11", "surface"}) {
    std::string out;
    EXPECT_EQ(host(std::string("--editor ") + embedding + " --instances 2 --cycles 20", out), 0) << out;
    EXPECT_NE(out.find("after 20 cycles: 0 editor threads, 0 child windows"), std::string::npos) << out;
    EXPECT_NE(out.find("host: module closed, 0 editor threads"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "cwd" / "imgui.ini"));
  }
}

}  // namespace
}  // namespace host_test

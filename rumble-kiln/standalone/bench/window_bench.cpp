// The window at rest, measured: frames presented per second, CPU of the GUI
// thread and of the whole process over 10 s, for (a) audio running with a
// silent input, (b) a steady E1 note at the input, (c) silent input with the
// window minimised. Each case runs the program built here and, when
// RK_WINDOW_BENCH_BEFORE names another build of the program, that one too,
// in the same run, so the figures compare under the same load.
//
//   RK_WINDOW_BENCH_BEFORE=/path/to/old/rumble-kiln build/.../rk_window_bench
//
// RK_WINDOW_BENCH_SECONDS changes the measured span, RK_WINDOW_BENCH_RUNS
// the number of runs per case (the median is printed).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.hpp"
#include "tools/test-support/eventually.hpp"

namespace rumble_kiln::shell::standalone::testing {
namespace {

using namespace std::chrono_literals;

struct Sample {
  std::uint64_t frames = 0;
  double gui_cpu_s = 0.0;
  double process_cpu_s = 0.0;
  double wall_s = 0.0;
};

// utime + stime of a /proc stat file, in seconds.
double cpu_seconds(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0.0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::uint64_t frames_in(const std::filesystem::path& file) {
  std::uint64_t frames = 0;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::pread(fd, &frames, sizeof frames, 0);
    ::close(fd);
  }
  return frames;
}

struct Figures {
  double fps = 0.0;
  double gui_cpu_pct = 0.0;
  double process_cpu_pct = 0.0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

enum class Case { silent, tone, minimised };
const char* case_name(Case c) {
  switch (c) {
    case Case::silent: return "(a) audio running, silent input";
    case Case::tone: return "(b) steady E1 at the input";
    default: return "(c) minimised, silent input";
  }
}

class WindowBench : public ProgramTest {
 public:
  void TestBody() override {}
  void start() { SetUp(); }
  void stop() { TearDown(); }
  Figures measure(const std::filesystem::path& program, Case c, double seconds) {
    program_path_ = program;
    const std::filesystem::path counter = dir_ / "frames";
    // Without the tests' accessibility records: the program as a player runs it.
    program_env_ = {{"LD_PRELOAD", RK_SWAP_COUNT_LIB},
                    {"RK_SWAP_COUNT_FILE", counter.string()},
                    {"RUMBLE_KILN_TEST_ACCESSIBILITY_FILE", ""}};
    if (c == Case::minimised) start_window_manager();
    use_test_audio_device(c == Case::tone ? TestInput::e1_note : TestInput::silence);
    start_program();
    const std::string window = wait_for_window();
    if (window.empty()) {
      ADD_FAILURE() << "no window";
      return {};
    }
    if (!test_support::eventually([&] { return recording_seconds() > 1.0; }, 5s)) ADD_FAILURE() << "no audio";
    if (c == Case::minimised) {
      tool({"xdotool", "windowminimize", window});
      if (!test_support::eventually(
              [&] { return property(window, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") != std::string::npos; },
              3s)) {
        ADD_FAILURE() << "the window did not minimise";
      }
    }
    std::this_thread::sleep_for(2s);  // past start-up and entrance motion
    const std::string pid = std::to_string(program_);
    const auto take = [&] {
      return Sample{frames_in(counter), cpu_seconds("/proc/" + pid + "/task/" + pid + "/stat"),
                    cpu_seconds("/proc/" + pid + "/stat"),
                    std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count()};
    };
    const Sample a = take();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Sample b = take();
    const double wall = b.wall_s - a.wall_s;
    Figures f;
    f.fps = static_cast<double>(b.frames - a.frames) / wall;
    f.gui_cpu_pct = 100.0 * (b.gui_cpu_s - a.gui_cpu_s) / wall;
    f.process_cpu_pct = 100.0 * (b.process_cpu_s - a.process_cpu_s) / wall;
    return f;
  }
};

double env_number(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtod(v, nullptr) : fallback;
}

void run_case(Case c) {
  const double seconds = env_number("RK_WINDOW_BENCH_SECONDS", 10.0);
  const int runs = std::max(1, static_cast<int>(env_number("RK_WINDOW_BENCH_RUNS", 1.0)));
  std::vector<std::pair<std::string, std::filesystem::path>> programs;
  if (const char* before = std::getenv("RK_WINDOW_BENCH_BEFORE"); before != nullptr && *before != '\0') {
    programs.emplace_back("before", before);
  }
  programs.emplace_back("after", RK_PROGRAM_PATH);
  for (const auto& [label, program] : programs) {
    std::vector<double> fps, gui, process;
    for (int i = 0; i < runs; ++i) {
      WindowBench one;
      one.start();
      const Figures f = one.measure(program, c, seconds);
      one.stop();
      fps.push_back(f.fps);
      gui.push_back(f.gui_cpu_pct);
      process.push_back(f.process_cpu_pct);
    }
    std::printf("%-34s %-6s %8.1f frames/s  GUI thread %6.1f %%  process %6.1f %%\n", case_name(c), label.c_str(),
                median(fps), median(gui), median(process));
    std::fflush(stdout);
  }
}

TEST(WindowRest, AudioRunningSilentInput) { run_case(Case::silent); }
TEST(WindowRest, SteadyTone) { run_case(Case::tone); }
TEST(WindowRest, Minimised) { run_case(Case::minimised); }

}  // namespace
}  // namespace rumble_kiln::shell::standalone::testing

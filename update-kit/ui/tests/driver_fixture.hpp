/*
 * Runs the updater's UI driver on the test's own thread. A frame calls software_update_frame,
 * which may hand a job to the spawn seam; the job waits in a queue until run_workers executes it,
 * and its result lands in the shared state that state(), prefs() and dialog_open() copy under its
 * mutex. The folder helper redirects the XDG variables, so it has to be constructed before the
 * first frame touches the preferences.
 */
#pragma once
// The driver on a headless kit context with a temporary configuration and
// cache folder, an injected clock, workers that run only when the test says
// so, fake release checks, downloads and installations, and a recording
// repaint handle.
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "update-kit/release/prefs.hpp"
#include "update-kit/tests/support/sandbox.hpp"
#include "update-kit/ui/dialog.hpp"
#include "update-kit/ui/driver/driver.hpp"
#include "update-kit/ui/driver/driver_seams.hpp"
#include "update-kit/ui/tests/ui_fixture.hpp"

namespace update_kit::test {

using namespace update_kit::ui;

inline constexpr const char* kProduct = "rumble-kiln";
inline constexpr const char* kRunning = "0.1.5";

// Where the driver's files go for one test: XDG folders under one temporary
// folder, put back afterwards.
class UpdaterFolders {
 public:
  // These variables belong to the whole process, so two harnesses in one test share the same
  // files, and a second UpdaterFolders takes over from the first.
  UpdaterFolders() {
    env_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
    env_.set("XDG_CACHE_HOME", (dir_ / "cache").string());
    env_.set("HOME", dir_.path().string());
  }
  std::filesystem::path prefs_file() const { return dir_ / "config/velmora-software/rumble-kiln/updates.json"; }
  std::filesystem::path cache() const { return dir_ / "cache/velmora-software/rumble-kiln/updates"; }
  void write_prefs(const release::Prefs& p) const {
    std::filesystem::create_directories(prefs_file().parent_path());
    write_bytes(prefs_file(), release::prefs_to_json(p), 0600);
  }
  // Reads through the release code's own reader. The fallback matches no preferences a test
  // expects, so an unreadable file shows up as a failed comparison instead of a dereferenced empty
  // result.
  release::Prefs read_prefs() const {
    auto p = release::read_update_prefs(kProduct);
    return p ? *p : release::Prefs{false, 12345, std::string("unreadable")};
  }
  // A release record and its installer saved in the cache folder.
  release::Download cached_release(const std::string& version, const std::string& bytes) const {
    release::Download d{version,
                        "rumble-kiln-" + version + "-linux-x64.AppImage",
                        bytes.size(),
                        sha256_hex(bytes),
                        "https://downloads.example.invalid/rumble-kiln-" + version + "-linux-x64.AppImage",
                        "linux-x64",
                        "x86_64",
                        "appimage"};
    std::filesystem::create_directories(cache());
    write_bytes(cache() / d.file_name, bytes, 0600);
    return d;
  }

 private:
  // Members are destroyed in reverse order, so the environment goes back before the folder is
  // removed.
  TempDir dir_;
  ScopedEnv env_;
};

class DriverHarness {
 public:
  // The seams must be in place before the first frame, because creating the driver already asks
  // for the installation and may start a check. They capture this, and the mutex and atomic
  // members keep the harness from being copied or moved.
  explicit DriverHarness(std::uint64_t start = release::unix_now_seconds()) : now(start) {
    UpdaterSeams seams;
    seams.now = [this] { return now.load(); };
    seams.spawn = [this](std::function<void()> job) {
      if (spawn_fails) return false;
      std::lock_guard lock(jobs_mutex);
      jobs.push_back(std::move(job));
      return true;
    };
    seams.check = [this](std::string_view, std::string_view, std::uint8_t) {
      ++checks;
      return check_result;
    };
    // Looks the member up at call time, so a test may replace download or install after
    // construction, up to the moment the job runs.
    seams.download = [this](std::string_view product, const release::Download& d, release::DownloadProgress& p) {
      return download(product, d, p);
    };
    seams.install = [this](const release::AppImageInfo& a, const std::filesystem::path& staged,
                           const release::Download& d) { return install(a, staged, d); };
    seams.detect = [this] { return installation; };
    updater_seams_install(kit.ctx, std::move(seams));
    updater_host_install(kit.ctx,
                         UpdaterHost{[this] { ++repaints; },
                                     [this](const std::filesystem::path& p) -> rk::expected<void, std::string> {
                                       revealed.push_back(p);
                                       return {};
                                     }});
  }

  rt::FrameResult frame(std::vector<rt::InputEvent> events = {}) { return kit.frame(std::move(events), build); }
  // Lets the modal settle, then clicks one of its buttons.
  void click(std::string_view label) {
    kit.settle(build, 30);
    // ASSERT_NE leaves only this function; after a missing button the test goes on with its next
    // line.
    ASSERT_NE(kit.node(rt::A11yRole::button, label), nullptr) << label;
    kit.click_node(rt::A11yRole::button, label, build);
  }
  // Runs the queued workers (and any they queue) on this thread.
  int run_workers() {
    int ran = 0;
    for (;;) {
      std::function<void()> job;
      {
        // The lock ends before the job runs, because a job that spawns another one takes
        // jobs_mutex again and would deadlock.
        std::lock_guard lock(jobs_mutex);
        if (jobs.empty()) return ran;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
      ++ran;
    }
  }
  std::size_t queued() {
    std::lock_guard lock(jobs_mutex);
    return jobs.size();
  }

  // The accessors below dereference this without a check, so the tests run a frame before they use
  // them.
  std::shared_ptr<UpdaterShared> shared() const { return updater_shared_find(kit.ctx); }
  UpdateState state() const {
    auto s = shared();
    std::lock_guard lock(s->mutex);
    return s->state;
  }
  bool dialog_open() const {
    auto s = shared();
    std::lock_guard lock(s->mutex);
    return s->dialog_open;
  }
  release::Prefs prefs() const {
    auto s = shared();
    std::lock_guard lock(s->mutex);
    return s->prefs;
  }
  void open_dialog() const {
    auto s = shared();
    std::lock_guard lock(s->mutex);
    s->dialog_open = true;
  }

  UiFixture kit;
  std::atomic<std::uint64_t> now;
  bool spawn_fails = false;
  std::mutex jobs_mutex;
  std::deque<std::function<void()>> jobs;
  release::ReleaseCheckResult check_result = release::NoUpdate{};
  std::atomic<int> checks{0};
  std::atomic<int> repaints{0};
  std::function<rk::expected<std::filesystem::path, std::string>(std::string_view, const release::Download&,
                                                                 release::DownloadProgress&)>
      download = [](std::string_view, const release::Download&, release::DownloadProgress&) {
        return rk::expected<std::filesystem::path, std::string>(rk::unexpected(std::string("no download here")));
      };
  std::function<rk::expected<void, std::string>(const release::AppImageInfo&, const std::filesystem::path&,
                                                const release::Download&)>
      install = [](const release::AppImageInfo&, const std::filesystem::path&, const release::Download&) {
        return rk::expected<void, std::string>{};
      };
  // Empty stands for a program not running from an AppImage. The driver takes it over at creation,
  // so a later change must also be written to shared()->installation.
  std::optional<release::AppImageInfo> installation;
  std::vector<std::filesystem::path> revealed;
  rt::KitContext::BuildFn build = [](rt::Region& root) { software_update_frame(root, kProduct, kRunning); };
};

}  // namespace update_kit::test

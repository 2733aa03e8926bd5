// The whole update on real worker threads against an HTTPS server on
// 127.0.0.1: the check, the download into the cache folder and the in-place
// replacement of a fabricated AppImage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "update-kit/tests/support/https_server.hpp"
#include "update-kit/tests/support/test_endpoints.hpp"
#include "update-kit/ui/tests/driver_fixture.hpp"

namespace update_kit::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kName = "rumble-kiln-0.1.6-linux-x64.AppImage";

// The length of 11 is passed because the header holds a zero byte, at which a plain C string would
// end. The literal is split so that the letters after \x7f and \x00 are not read as further hex
// digits.
std::string fake_appimage(const std::string& payload) {
  return std::string(
             "\x7f"
             "ELF"
             "\x02\x01\x01\x00"
             "AI\x02",
             11) +
         payload;
}

std::string release_bytes() {
  std::string payload(60000, '\0');
  // Gives 7, 138, 18 and so on. The pattern repeats every 251 bytes, which does not divide the
  // server's piece size of 3000, so pieces joined in the wrong order change the content. With the
  // header the release has 60011 bytes.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 131 + 7) % 251);
  return fake_appimage(payload);
}

std::string reply_for(const std::string& host, const std::string& bytes) {
  // Size and hash come from the bytes the server sends, so the download passes verification.
  // Doubled braces are fmt's way to write a single one.
  return fmt::format(
      R"({{"product":"rumble-kiln","currentVersion":"0.1.5","latestVersion":"0.1.6","channel":"stable",)"
      R"("updateAvailable":true,"download":{{"version":"0.1.6","fileName":"{}","size":{},"sha256":"{}",)"
      R"("url":"https://{}/downloads/rumble-kiln/{}","platform":"linux-x64","arch":"x86_64","kind":"appimage"}}}})",
      kName, bytes.size(), sha256_hex(bytes), host, kName);
}

// The driver with the program's own workers, clock and network code; only
// the AppImage it runs from is the test's.
struct LiveDriver {
  UiFixture kit;
  // The repaint handle does nothing once the driver has gone, as the
  // program's does once its window has.
  std::shared_ptr<std::atomic<bool>> armed = std::make_shared<std::atomic<bool>>(true);
  std::mutex mutex;
  std::vector<std::pair<Clock::time_point, UpdateState>> repaints;
  rt::KitContext::BuildFn build;

  LiveDriver(std::optional<release::AppImageInfo> appimage, const char* version = kRunning) {
    UpdaterSeams seams;
    seams.detect = [appimage] { return appimage; };
    updater_seams_install(kit.ctx, std::move(seams));
    // The program's own frame hook.
    UpdateFrameHook hook = software_update_frame_hook(UpdaterHost{[this, armed = armed] {
                                                                    // Tested before anything else, since a worker may
                                                                    // call this when the driver is gone and its pointer
                                                                    // dangles; the flag itself lives on through the
                                                                    // shared pointer. state() takes the shared mutex, so
                                                                    // the handle must be called without holding it.
                                                                    if (!armed->load()) return;
                                                                    std::lock_guard lock(mutex);
                                                                    repaints.emplace_back(Clock::now(), state());
                                                                  },
                                                                  nullptr});
    build = [hook = std::move(hook), version](rt::Region& root) mutable { hook(root, kProduct, version); };
  }
  ~LiveDriver() { armed->store(false); }
  UpdateState state() const {
    auto s = updater_shared_find(kit.ctx);
    std::lock_guard lock(s->mutex);
    return s->state;
  }
  // Frames until the state is of kind `index` (at most 20 s).
  bool wait_for(std::size_t index) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      kit.frame(build);
      // The state is sampled once per frame, about every 5 ms, so a state that lasts less than
      // that can be missed.
      if (state().index() == index) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void click(std::string_view label) {
    kit.settle(build, 30);
    ASSERT_NE(kit.node(rt::A11yRole::button, label), nullptr) << label;
    kit.click_node(rt::A11yRole::button, label, build);
  }
};

class UpdaterEndToEnd : public EndpointsFixture {};

TEST_F(UpdaterEndToEnd, checks_downloads_and_replaces_the_appimage_then_the_new_version_clears_pending) {
  UpdaterFolders folders;
  TempDir apps;
  const std::filesystem::path appimage = apps / "RumbleKiln.AppImage";
  write_bytes(appimage, fake_appimage("old release"), 0755);
  // Kept to show later that a new file took the place of the old one, which was not written over.
  const ino_t old_inode = file_inode(appimage);
  const std::string bytes = release_bytes();

  // The address is known only once the server runs, so the handler takes host by reference, and it
  // is filled in before the first frame starts a check.
  std::string host;
  HttpsServer server(trusted_server_identity(), [&](ServerConnection& c) {
    if (c.target().starts_with("/api/")) {
      c.respond(200, "OK", reply_for(host, bytes));
      return;
    }
    // The installer in 3000-byte pieces, 25 ms apart.
    c.send_head(200, "OK", {"Transfer-Encoding: chunked"});
    // 60011 bytes make 20 full pieces and one of 11 bytes, about 525 ms in all: long enough for
    // several progress reports at least 120 ms apart.
    for (std::size_t at = 0; at < bytes.size(); at += 3000) {
      c.send_chunk(std::string_view(bytes).substr(at, 3000));
      c.pause(std::chrono::milliseconds(25));
    }
    // An empty chunk ends a chunked body.
    c.send_chunk("");
  });
  host = server.host();
  test_endpoints().api_host = host;
  test_endpoints().download_host = host;

  LiveDriver driver(release::read_appimage_identity(appimage.string()));
  driver.kit.frame(driver.build);
  EXPECT_EQ(driver.state().index(), 1u);  // checking, on the first frame
  ASSERT_TRUE(driver.wait_for(3));        // available
  ASSERT_TRUE(updater_shared_find(driver.kit.ctx)->dialog_open);

  driver.click("Download update");
  // Closing the dialog stops nothing.
  driver.kit.frame({rt::KeyEvent{rt::Key::Escape, true, false, {}}}, driver.build);
  EXPECT_FALSE(updater_shared_find(driver.kit.ctx)->dialog_open);
  ASSERT_TRUE(driver.wait_for(5));  // downloaded
  const std::filesystem::path cached = folders.cache() / kName;
  EXPECT_EQ(driver.state(), (UpdateState{state::Downloaded{std::get<state::Downloaded>(driver.state()).download,
                                                           cached.string(), std::nullopt}}));
  {
    std::lock_guard lock(driver.mutex);
    std::vector<std::pair<Clock::time_point, state::Downloading>> published;
    for (const auto& [at, s] : driver.repaints) {
      if (const auto* d = std::get_if<state::Downloading>(&s)) published.emplace_back(at, *d);
    }
    ASSERT_GE(published.size(), 3u);
    EXPECT_EQ(published.back().second, (state::Downloading{bytes.size(), bytes.size()}));
    // The last report is left out of the spacing rule, because the one at full size may follow its
    // predecessor sooner. With 5 reports, i runs from 1 to 3.
    for (std::size_t i = 1; i + 1 < published.size(); ++i) {
      EXPECT_GE(published[i].first - published[i - 1].first, std::chrono::milliseconds(120)) << i;
      EXPECT_GE(published[i].second.done, published[i - 1].second.done);
    }
  }

  updater_shared_find(driver.kit.ctx)->dialog_open = true;
  driver.click("Install update");
  EXPECT_EQ(driver.state().index(), 6u);                      // installing
  ASSERT_TRUE(driver.wait_for(7)) << driver.state().index();  // done
  EXPECT_EQ(read_bytes(appimage), bytes);
  EXPECT_EQ(file_mode(appimage) & 07777, 0755u);
  EXPECT_NE(file_inode(appimage), old_inode);
  EXPECT_EQ(folders.read_prefs().pending, std::optional<std::string>("0.1.6"));

  // The next start runs 0.1.6: pending and the cached installer go.
  LiveDriver restarted(release::read_appimage_identity(appimage.string()), "0.1.6");
  restarted.kit.frame(restarted.build);
  EXPECT_EQ(folders.read_prefs().pending, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(cached));
  EXPECT_FALSE(updater_shared_find(restarted.kit.ctx)->dialog_open);
}

TEST_F(UpdaterEndToEnd, the_program_ends_cleanly_while_a_download_is_stalled) {
  UpdaterFolders folders;
  const std::string bytes = release_bytes();
  std::string host;
  HttpsServer server(trusted_server_identity(), [&](ServerConnection& c) {
    if (c.target().starts_with("/api/")) {
      c.respond(200, "OK", reply_for(host, bytes));
      return;
    }
    // Promises all 60011 bytes but sends 1000, so the worker stays waiting for data on an open
    // connection.
    c.send_head(200, "OK", {"Content-Length: " + std::to_string(bytes.size())});
    c.send(std::string_view(bytes).substr(0, 1000));
    c.pause(std::chrono::seconds(30));  // until the server stops
  });
  host = server.host();
  test_endpoints().api_host = host;
  test_endpoints().download_host = host;

  // Only the forking thread lives on in the child: the server keeps answering from the parent, and
  // the endpoints set above are copied along.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The program: a download starts, then the program ends with the worker
    // still waiting for data.
    auto* driver = new LiveDriver(std::nullopt);
    bool downloading = driver->wait_for(3);
    if (downloading) {
      driver->click("Download update");
      downloading = driver->wait_for(4);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    delete driver;
    // std::exit runs the static destructors while the worker thread is still waiting, which is the
    // situation under test. Code 3 marks a download that did not start, as distinct from a crash.
    std::exit(downloading ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // False if a signal ended the child, as with a crash or an abort during shutdown.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace update_kit::test

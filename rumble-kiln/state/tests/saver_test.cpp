/*
 * Checks that settings are written on a worker thread, that waiting requests merge into the
 * newest, and that stopping neither hangs nor loses the last one. A GatedWriter takes the place of
 * the file writer: it counts each entry, then waits while its gate is closed, which lets a test
 * hold the worker inside a write and queue more behind it. The later tests go through a headless
 * app, and the last one reads the real settings file after the app is gone.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/saver/settings_saver.hpp"
#include "rumble-kiln/state/settings_file.hpp"
#include "rumble-kiln/state/tests/app_test_support.hpp"
#include "tools/test-support/eventually.hpp"

namespace rumble_kiln::state {
using namespace rumble_kiln::application;
namespace {

using test_support::eventually;

// A writer that records what it writes and can be held at its door.
struct GatedWriter {
  // Held by shared_ptr and copied into the writer's closure, so the worker can still use it
  // whatever becomes of the GatedWriter object.
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = true;
    // Raised before the wait at the gate, so a test can tell that the worker is inside a write
    // that has not finished.
    int entered = 0;
    std::vector<std::uint32_t> written;  // sample rates, as markers
    std::string thread_name;
    bool fail = false;
  };
  std::shared_ptr<Shared> s = std::make_shared<Shared>();

  SettingsWriter writer() const {
    return [s = s](const StoredSettings& settings) -> rk::expected<void, std::string> {
      std::unique_lock lock(s->mutex);
      ++s->entered;
      // Linux limits a thread name to 16 bytes with the closing null; "rumble-settings" has 15
      // characters and just fits.
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      s->thread_name = name;
      // The wait gives up the mutex, so entered() and open() can still lock it while the worker is
      // held here.
      s->cv.wait(lock, [&] { return s->open; });
      if (s->fail) return rk::unexpected(std::string("disk full"));
      s->written.push_back(settings.audio.sample_rate);
      return {};
    };
  }
  void close() {
    std::lock_guard lock(s->mutex);
    s->open = false;
  }
  void open() {
    std::lock_guard lock(s->mutex);
    s->open = true;
    s->cv.notify_all();
  }
  int entered() {
    std::lock_guard lock(s->mutex);
    return s->entered;
  }
  std::vector<std::uint32_t> written() {
    std::lock_guard lock(s->mutex);
    return s->written;
  }
};

StoredSettings marked(std::uint32_t marker) {
  StoredSettings s;
  s.audio.sample_rate = marker;
  return s;
}

TEST(SettingsSaverThreads, requests_waiting_behind_a_write_become_one_write_of_the_last) {
  GatedWriter gate;
  SettingsSaver saver(gate.writer());
  gate.close();
  EXPECT_FALSE(saver.submit(marked(1)));
  // Without this wait, request 2 could replace request 1 before the worker took it, and the list
  // would not start with 1.
  ASSERT_TRUE(eventually([&] { return gate.entered() == 1; }));
  // The name is set under the same lock as the count, so it is there once entered() gives 1.
  EXPECT_EQ(gate.s->thread_name, "rumble-settings");
  for (std::uint32_t m : {2u, 3u, 4u}) EXPECT_FALSE(saver.submit(marked(m)));
  gate.open();
  saver.stop();
  EXPECT_EQ(gate.written(), (std::vector<std::uint32_t>{1, 4}));
}

TEST(SettingsSaverThreads, stop_returns_while_the_worker_waits_on_a_full_error_channel) {
  GatedWriter gate;
  gate.s->fail = true;
  SettingsSaver saver(gate.writer());
  // Nine failing writes: eight fill the error channel, the ninth waits.
  for (int i = 0; i < 9; ++i) {
    EXPECT_FALSE(saver.submit(marked(static_cast<std::uint32_t>(i))));
    // Waiting for each entry keeps the requests from merging; otherwise nine submits could end as
    // fewer than nine writes and leave room in the channel.
    ASSERT_TRUE(eventually([&] { return gate.entered() == i + 1; }));
  }
  saver.stop();  // must not hang
  EXPECT_FALSE(saver.started());
}

TEST(SettingsSaverThreads, errors_come_back_one_per_poll) {
  GatedWriter gate;
  gate.s->fail = true;
  SettingsSaver saver(gate.writer());
  EXPECT_FALSE(saver.submit(marked(1)));
  std::optional<std::string> error;
  ASSERT_TRUE(eventually([&] { return (error = saver.try_take_error()).has_value(); }));
  EXPECT_EQ(*error, "disk full");
  EXPECT_FALSE(saver.try_take_error());
}

TEST(SettingsSaverThreads, save_now_after_a_queued_save_leaves_the_newest) {
  test::DataHome home;
  ManualClock clock;
  GatedWriter gate;
  auto env = test::quiet_env(clock);
  env.settings_writer = gate.writer();
  auto app = app_new_headless(std::move(env));
  gate.close();
  app->settings.audio.sample_rate = 1;
  queue_settings_save(*app);
  // Marker 1 is now held at the gate and 2 will wait behind it, while 3 is set in the app but not
  // queued. Only the last write is checked, so it does not matter whether 2 was written on the
  // way.
  ASSERT_TRUE(eventually([&] { return gate.entered() == 1; }));
  app->settings.audio.sample_rate = 2;
  queue_settings_save(*app);
  app->settings.audio.sample_rate = 3;
  gate.open();
  save_settings_now(*app);
  EXPECT_EQ(gate.written().back(), 3u);
}

TEST(SettingsSaverThreads, release_right_after_an_appearance_change_writes_it) {
  test::DataHome home;
  ManualClock clock;
  {
    auto app = app_new_headless(test::quiet_env(clock));
    // The end of this scope destroys the app, so the change must be on disk by the time the
    // destructor returns.
    apply_actions(*app, {action::SetAppearance{pack_appearance(1, 0, 1, 1)}});
  }
  auto loaded = load_settings_file();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->appearance.appearance, std::optional<std::string>("light"));
  EXPECT_EQ(loaded->appearance.accent, std::optional<std::string>("teal"));
}

}  // namespace
}  // namespace rumble_kiln::state

/*
 * Walks the update driver through its states with fake workers, clock and network, and checks both
 * the state in memory and the preferences on disk. A frame or a button click changes the state and
 * queues a job, and run_workers then carries the job out; assertions placed between the two catch
 * the intermediate state. Tests that need a quiet start write preferences with automatic off,
 * because otherwise the first frame may start a check. DownloadedFixture plays the path up to a
 * finished download for the tests of installing and revealing.
 */
#include <gtest/gtest.h>

#include "update-kit/ui/driver/workers.hpp"
#include "update-kit/ui/tests/driver_fixture.hpp"

namespace update_kit::test {
namespace {

using release::Prefs;

constexpr std::uint64_t kDay = 86400;

// Size 4 and the hash belong to the text "new!", so this record equals the one
// cached_release("0.1.6", "new!") returns.
release::Download release_016() {
  return release::Download{"0.1.6",
                           "rumble-kiln-0.1.6-linux-x64.AppImage",
                           4,
                           sha256_hex("new!"),
                           "https://downloads.example.invalid/rumble-kiln-0.1.6-linux-x64.AppImage",
                           "linux-x64",
                           "x86_64",
                           "appimage"};
}

TEST(UpdaterDriver, a_fresh_installation_checks_on_its_first_frame_and_records_the_check) {
  UpdaterFolders folders;
  DriverHarness h;
  // No preferences file exists yet, and a check still counts as due. The frame only queues the
  // job, so the state stays at checking until run_workers.
  const auto before = h.frame();
  EXPECT_EQ(h.state(), UpdateState{state::Checking{}});
  EXPECT_FALSE(h.dialog_open());
  EXPECT_FALSE(before.repaint_after_s.has_value());
  EXPECT_EQ(h.run_workers(), 1);
  EXPECT_EQ(h.checks.load(), 1);
  EXPECT_EQ(h.state(), UpdateState{state::UpToDate{}});
  EXPECT_EQ(h.repaints.load(), 1);
  EXPECT_GT(folders.read_prefs().last_check, 0u);
  EXPECT_EQ(h.prefs(), folders.read_prefs());
  // The next check is a day away: one delayed repaint, no check.
  const auto after = h.frame();
  EXPECT_EQ(h.queued(), 0u);
  ASSERT_TRUE(after.repaint_after_s.has_value());
  EXPECT_GT(*after.repaint_after_s, kDay - 60.0);
  // A day later the up-to-date state checks again.
  h.now += kDay;
  h.frame();
  EXPECT_EQ(h.state(), UpdateState{state::Checking{}});
}

TEST(UpdaterDriver, the_daily_rule_waits_a_full_day_and_fires_when_the_clock_went_back) {
  struct Case {
    const char* name;
    std::int64_t since_last_check;  // now − last_check
    bool checks;
    std::optional<double> repaint_after_s;
  };
  const Case cases[] = {
      {"86399 s", 86399, false, 1.0},
      {"86400 s", 86400, true, std::nullopt},
      {"a week", 7 * 86400, true, std::nullopt},
      {"one second", 1, false, 86399.0},
      {"clock set back", -1000, true, std::nullopt},
  };
  const std::uint64_t now = 1'800'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterFolders folders;
    // With the clock set back this gives 1'800'000'000 + 1000 = 1'800'001'000, a last check later
    // than now. Waiting for the clock to catch up would hold checks back, so it counts as due.
    folders.write_prefs(
        Prefs{true, static_cast<std::uint64_t>(static_cast<std::int64_t>(now) - c.since_last_check), std::nullopt});
    DriverHarness h(now);
    const auto r = h.frame();
    EXPECT_EQ(std::holds_alternative<state::Checking>(h.state()), c.checks);
    EXPECT_EQ(h.queued(), c.checks ? 1u : 0u);
    EXPECT_EQ(r.repaint_after_s, c.repaint_after_s);
    if (c.checks) {
      EXPECT_EQ(h.prefs().last_check, now);  // in memory, so the next frame starts nothing
    }
    // The job from the first frame has not run, so a count of 1 shows that the second frame queued
    // no duplicate.
    h.frame();
    EXPECT_EQ(h.queued(), c.checks ? 1u : 0u);
  }
}

TEST(UpdaterDriver, automatic_off_never_checks_or_schedules_but_the_button_checks_and_records_it) {
  UpdaterFolders folders;
  // With a last check of 0 a check would be long overdue, so only the automatic flag holds it
  // back.
  folders.write_prefs(Prefs{false, 0, std::nullopt});
  DriverHarness h;
  for (int i = 0; i < 3; ++i) {
    const auto r = h.frame();
    EXPECT_FALSE(r.repaint_after_s.has_value());
  }
  EXPECT_EQ(h.state(), UpdateState{state::Idle{}});
  EXPECT_EQ(h.queued(), 0u);

  h.open_dialog();
  h.click("Check for updates");
  EXPECT_EQ(h.state(), UpdateState{state::Checking{}});
  h.run_workers();
  EXPECT_EQ(h.state(), UpdateState{state::UpToDate{}});
  EXPECT_EQ(h.checks.load(), 1);
  EXPECT_GT(folders.read_prefs().last_check, 0u);
  EXPECT_FALSE(folders.read_prefs().automatic);
}

TEST(UpdaterDriver, of_two_instances_due_at_once_the_second_is_told_no_and_returns_to_idle) {
  UpdaterFolders folders;
  DriverHarness first;
  DriverHarness second;
  // Both harnesses use the same folders. Both frames run before either worker, so each finds a
  // check due and goes to checking; which one may ask the server is settled only in the workers.
  first.frame();
  second.frame();
  EXPECT_EQ(first.state(), UpdateState{state::Checking{}});
  EXPECT_EQ(second.state(), UpdateState{state::Checking{}});
  first.run_workers();
  second.run_workers();
  EXPECT_EQ(first.state(), UpdateState{state::UpToDate{}});
  EXPECT_EQ(second.state(), UpdateState{state::Idle{}});
  // The second worker finds the check already taken and ends without calling its check seam, hence
  // idle rather than up to date.
  EXPECT_EQ(first.checks.load() + second.checks.load(), 1);
}

TEST(UpdaterDriver, a_release_found_automatically_opens_the_dialog_and_a_users_leaves_the_flag) {
  UpdaterFolders folders;
  DriverHarness h;
  h.check_result = release::UpdateAvailable{release_016()};
  h.frame();
  h.run_workers();
  EXPECT_EQ(h.state(), UpdateState{state::Available{release_016()}});
  EXPECT_TRUE(h.dialog_open());

  // The same result of a check the user started.
  UpdaterFolders other;
  DriverHarness user;
  // Creates the shared state; the check it queues is not run, because the outcome is applied
  // directly below.
  user.frame();
  WorkerEnv env{user.shared(), nullptr, std::make_shared<const UpdaterSeams>()};
  // The last argument tells an automatic check from one the user started. Only an automatic result
  // opens the dialog, and only while the automatic preference is still on in memory.
  apply_worker_outcome(env, UpdateState{state::Available{release_016()}}, false);
  EXPECT_FALSE(user.dialog_open());
  // An automatic result while automatic is off in memory does not open it.
  user.shared()->prefs.automatic = false;
  apply_worker_outcome(env, UpdateState{state::Available{release_016()}}, true);
  EXPECT_FALSE(user.dialog_open());
}

TEST(UpdaterDriver, a_pending_version_not_reached_shows_incomplete_and_closing_forgets_it) {
  UpdaterFolders folders;
  // 0.1.6 was to be installed but 0.1.5 is running, so the update did not take effect. The last
  // check of 0 makes a check overdue, yet the incomplete state holds it back until the dialog is
  // closed.
  folders.write_prefs(Prefs{true, 0, std::string("0.1.6")});
  DriverHarness h;
  h.frame();
  EXPECT_EQ(h.state(), UpdateState{state::Incomplete{}});
  EXPECT_TRUE(h.dialog_open());
  h.kit.settle(h.build, 30);
  EXPECT_EQ(h.queued(), 0u);  // however long ago the last check was
  EXPECT_EQ(h.checks.load(), 0);

  // The close control is taken by position, as the last accessibility node, and the label
  // assertion catches a changed order before the click.
  const rt::A11yNode* close = &h.kit.ctx.accessibility_nodes().back();
  ASSERT_EQ(close->label, "Close");
  h.kit.click(close->rect.centre(), h.build);
  EXPECT_FALSE(h.dialog_open());
  EXPECT_EQ(h.prefs().pending, std::nullopt);
  EXPECT_EQ(folders.read_prefs().pending, std::nullopt);
  // Idle now, and the automatic check comes with the next frame.
  h.frame();
  EXPECT_EQ(h.state(), UpdateState{state::Checking{}});
}

TEST(UpdaterDriver, a_pending_version_reached_is_cleared_with_its_cached_installer) {
  UpdaterFolders folders;
  // Two installers, to show that only the one of the reached version is deleted and not the whole
  // folder.
  const release::Download running = folders.cached_release("0.1.5", "installed");
  const release::Download other = folders.cached_release("0.1.4", "older");
  const std::uint64_t now = release::unix_now_seconds();
  // The last check equals the harness clock, so no check is due and the state can stay idle.
  folders.write_prefs(Prefs{true, now, std::string("0.1.5")});
  DriverHarness h(now);
  h.frame();
  EXPECT_EQ(h.state(), UpdateState{state::Idle{}});
  EXPECT_FALSE(h.dialog_open());
  EXPECT_EQ(folders.read_prefs(), (Prefs{true, now, std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(folders.cache() / running.file_name));
  EXPECT_TRUE(std::filesystem::exists(folders.cache() / other.file_name));
}

TEST(UpdaterDriver, an_unreadable_preferences_file_fails_at_creation_and_keeps_automatic_off) {
  UpdaterFolders folders;
  std::filesystem::create_directories(folders.prefs_file().parent_path());
  // Valid JSON without last_check, so the message names the missing field. The automatic flag it
  // does contain is not taken over: the preferences in memory fall back to off, and so no check or
  // repaint follows.
  write_bytes(folders.prefs_file(), "{\"automatic\":true}", 0600);
  DriverHarness h;
  const auto r = h.frame();
  ASSERT_TRUE(std::holds_alternative<state::Failed>(h.state()));
  EXPECT_NE(std::get<state::Failed>(h.state()).message.find("last_check"), std::string::npos);
  EXPECT_EQ(h.prefs(), (Prefs{false, 0, std::nullopt}));
  EXPECT_FALSE(h.dialog_open());
  EXPECT_FALSE(r.repaint_after_s.has_value());
  EXPECT_EQ(h.queued(), 0u);
}

// A driver whose state is downloaded: a release found, downloaded by the
// fake into the cache folder.
struct DownloadedFixture {
  UpdaterFolders folders;
  DriverHarness h;
  release::Download record;
  std::filesystem::path path;
  std::vector<UpdateState> seen_while_downloading;

  DownloadedFixture() {
    // With automatic off the first frame queues nothing, so the check comes from the button and
    // the dialog must be opened by hand.
    folders.write_prefs(Prefs{false, 0, std::nullopt});
    record = release_016();
    h.check_result = release::UpdateAvailable{record};
    h.download = [this](std::string_view, const release::Download& d, release::DownloadProgress& p) {
      // state() takes the shared mutex, so the driver must call download without holding it. The
      // first reading is the state set by the click, the second the one after 2 of 4 bytes are
      // published.
      seen_while_downloading.push_back(h.state());
      p.sink->publish_download_progress(2, d.size);
      p.sink->request_repaint();
      seen_while_downloading.push_back(h.state());
      return rk::expected<std::filesystem::path, std::string>(folders.cache() /
                                                              folders.cached_release("0.1.6", "new!").file_name);
    };
    h.frame();
    h.open_dialog();
    h.click("Check for updates");
    h.run_workers();
    h.click("Download update");
    // The click itself sets 0 of 4, with the size from the release record, before the worker has
    // run.
    EXPECT_EQ(h.state(), (UpdateState{state::Downloading{0, 4}}));
    h.run_workers();
    path = folders.cache() / record.file_name;
  }
};

TEST(UpdaterDriver, a_download_publishes_progress_and_ends_downloaded_while_the_dialog_is_closed) {
  DownloadedFixture f;
  EXPECT_EQ(f.seen_while_downloading, (std::vector<UpdateState>{state::Downloading{0, 4}, state::Downloading{2, 4}}));
  EXPECT_EQ(f.h.state(), (UpdateState{state::Downloaded{f.record, f.path.string(), std::nullopt}}));
}

TEST(UpdaterDriver, closing_the_dialog_while_downloading_lets_the_download_finish) {
  UpdaterFolders folders;
  folders.write_prefs(Prefs{false, 0, std::nullopt});
  DriverHarness h;
  const release::Download record = release_016();
  h.check_result = release::UpdateAvailable{record};
  h.download = [&](std::string_view, const release::Download&, release::DownloadProgress&) {
    return rk::expected<std::filesystem::path, std::string>(folders.cache() /
                                                            folders.cached_release("0.1.6", "new!").file_name);
  };
  h.frame();
  h.open_dialog();
  h.click("Check for updates");
  h.run_workers();
  h.click("Download update");
  // Escape comes while the download job is still queued, so closing must neither drop the job nor
  // reset the state.
  h.kit.frame({rt::KeyEvent{rt::Key::Escape, true, false, {}}}, h.build);
  EXPECT_FALSE(h.dialog_open());
  h.run_workers();
  EXPECT_TRUE(std::holds_alternative<state::Downloaded>(h.state()));
  h.open_dialog();
  h.kit.settle(h.build, 30);
  EXPECT_NE(h.kit.node(rt::A11yRole::button, "Install update"), nullptr);
}

TEST(UpdaterDriver, installation_outcomes_end_done_or_downloaded_with_the_reason_and_pending_cleared) {
  struct Case {
    const char* name;
    bool appimage;
    bool corrupt_file;
    std::optional<std::string> install_error;
    // Position in the UpdateState variant: 5 is downloaded, 7 is done.
    std::size_t wanted_index;
    std::optional<std::string> error;
    std::optional<std::string> pending_after;
  };
  const Case cases[] = {
      {"success", true, false, std::nullopt, 7, std::nullopt, "0.1.6"},
      {"no AppImage", false, false, std::nullopt, 5, "Run the installed AppImage to update it in place.", std::nullopt},
      {"file changed in the cache", true, true, std::nullopt, 5, "The saved installer failed verification.",
       std::nullopt},
      {"installation failed", true, false, "Another instance is replacing the AppImage.", 5,
       "Another instance is replacing the AppImage.", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadedFixture f;
    if (c.appimage) f.h.installation = release::AppImageInfo{"/opt/RumbleKiln.AppImage", {}};
    // Detection happened at creation: the fixture's driver was made without one.
    f.h.shared()->installation = f.h.installation;
    // Same length as "new!", so the size still matches and only the hash can tell the change.
    if (c.corrupt_file) write_bytes(f.path, "bad!", 0600);
    if (c.install_error) {
      f.h.install = [&](const release::AppImageInfo&, const std::filesystem::path&, const release::Download&) {
        return rk::expected<void, std::string>(rk::unexpected(*c.install_error));
      };
    }
    f.h.click("Install update");
    // Each case passes through installing, even without an AppImage, because the refusal comes
    // from the worker and not from the click.
    EXPECT_EQ(f.h.state(), UpdateState{state::Installing{}});
    f.h.run_workers();
    const UpdateState s = f.h.state();
    EXPECT_EQ(s.index(), c.wanted_index);
    if (const auto* d = std::get_if<state::Downloaded>(&s)) {
      EXPECT_EQ(d->error, c.error);
      EXPECT_EQ(d->download, f.record);
      EXPECT_EQ(d->path, f.path.string());
    }
    // After success pending stays at 0.1.6 for the next start to compare with its own version;
    // after a failure it must be gone, or that start would report an incomplete installation.
    EXPECT_EQ(f.folders.read_prefs().pending, c.pending_after);
  }
}

TEST(UpdaterDriver, preference_write_failures_end_failed_or_downloaded_with_the_text) {
  {
    // The switch cannot be written: failed, the in-memory preferences kept.
    UpdaterFolders folders;
    folders.write_prefs(Prefs{false, 0, std::nullopt});
    DriverHarness h;
    h.frame();
    h.open_dialog();
    h.kit.settle(h.build, 30);
    std::filesystem::remove(folders.prefs_file());
    // A directory at the file's path cannot be replaced by a regular file, so writing the
    // preferences fails.
    std::filesystem::create_directory(folders.prefs_file());
    h.kit.click_node(rt::A11yRole::checkbox, "Automatically check for updates", h.build);
    ASSERT_TRUE(std::holds_alternative<state::Failed>(h.state()));
    EXPECT_FALSE(std::get<state::Failed>(h.state()).message.empty());
    EXPECT_FALSE(h.prefs().automatic);
  }
  {
    // Pending cannot be recorded before an installation: it does not start.
    DownloadedFixture f;
    f.h.installation = release::AppImageInfo{"/opt/RumbleKiln.AppImage", {}};
    f.h.shared()->installation = f.h.installation;
    // Counts calls to prove the order: pending is written first, and without that record the
    // installation does not start, since the next start could not tell whether it had worked.
    int installs = 0;
    f.h.install = [&](const release::AppImageInfo&, const std::filesystem::path&, const release::Download&) {
      ++installs;
      return rk::expected<void, std::string>{};
    };
    f.h.kit.settle(f.h.build, 30);
    std::filesystem::remove(f.folders.prefs_file());
    std::filesystem::create_directory(f.folders.prefs_file());
    f.h.kit.click_node(rt::A11yRole::button, "Install update", f.h.build);
    f.h.run_workers();
    const UpdateState after = f.h.state();
    // The failure keeps the downloaded state, so the installation can be tried again without
    // another download.
    const auto* d = std::get_if<state::Downloaded>(&after);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->error.has_value());
    EXPECT_EQ(installs, 0);
  }
}

TEST(UpdaterDriver, failures_of_checks_downloads_and_thread_starts_reach_the_state) {
  {
    UpdaterFolders folders;
    DriverHarness h;
    h.check_result = release::CheckFailure{"error sending request for url (https://updates.example.invalid/)"};
    h.frame();
    h.run_workers();
    EXPECT_EQ(h.state(),
              (UpdateState{state::Failed{"error sending request for url (https://updates.example.invalid/)"}}));
    // Nothing is retried until the next day's check.
    h.frame();
    EXPECT_EQ(h.queued(), 0u);
    // The failed check still counts as the day's check, so the next one comes only after 86400 s.
    h.now += kDay;
    h.frame();
    EXPECT_EQ(h.state(), UpdateState{state::Checking{}});
  }
  {
    UpdaterFolders folders;
    folders.write_prefs(Prefs{false, 0, std::nullopt});
    DriverHarness h;
    h.check_result = release::UpdateAvailable{release_016()};
    h.frame();
    h.open_dialog();
    h.click("Check for updates");
    h.run_workers();
    h.click("Download update");
    h.run_workers();
    EXPECT_EQ(h.state(), UpdateState{state::Failed{"no download here"}});
  }
  {
    UpdaterFolders folders;
    DriverHarness h;
    h.spawn_fails = true;
    h.frame();
    EXPECT_EQ(h.state(), UpdateState{state::Failed{"failed to spawn thread"}});
  }
  {
    DownloadedFixture f;
    // Set after the fixture is built, because its own check and download need working spawns. A
    // failed start of the installation returns to downloaded with record and path kept, whereas a
    // failed start of a check ends in failed.
    f.h.spawn_fails = true;
    f.h.click("Install update");
    EXPECT_EQ(f.h.state(), (UpdateState{state::Downloaded{f.record, f.path.string(), "failed to spawn thread"}}));
  }
}

TEST(UpdaterDriver, an_up_to_date_result_clears_a_pending_version) {
  UpdaterFolders folders;
  folders.write_prefs(Prefs{true, 0, std::string("0.1.6")});
  DriverHarness h;
  h.frame();
  // No open_dialog is needed: the version not reached has opened the dialog on the first frame.
  h.click("Check for updates");
  h.run_workers();
  EXPECT_EQ(h.state(), UpdateState{state::UpToDate{}});
  EXPECT_EQ(h.prefs().pending, std::nullopt);
  EXPECT_EQ(folders.read_prefs().pending, std::nullopt);
}

TEST(UpdaterDriver, revealing_the_installer_reports_a_deleted_file_in_the_downloaded_state) {
  DownloadedFixture f;
  f.h.click("Show downloaded installer");
  EXPECT_EQ(f.h.revealed, std::vector<std::filesystem::path>{std::filesystem::canonical(f.path)});
  EXPECT_EQ(f.h.state(), (UpdateState{state::Downloaded{f.record, f.path.string(), std::nullopt}}));

  // The path is tested again at each click, not remembered from the download. The error is added
  // to the state while record and path stay.
  std::filesystem::remove(f.path);
  f.h.kit.click_node(rt::A11yRole::button, "Show downloaded installer", f.h.build);
  EXPECT_EQ(f.h.state(), (UpdateState{state::Downloaded{f.record, f.path.string(),
                                                        "desktop delivery path does not exist: " + f.path.string()}}));
}

TEST(UpdaterDriver, reveal_texts_name_the_path_and_the_helpers_error) {
  TempDir dir;
  const auto folder = dir.path();
  write_bytes(dir / "file", "x");
  // Fails on each call, so the first two messages, which lack its text, show that the path is
  // checked before the helper is asked.
  const RevealInFileManager failing = [](const std::filesystem::path&) -> rk::expected<void, std::string> {
    return rk::unexpected(std::string("Resource temporarily unavailable (os error 11)"));
  };
  EXPECT_EQ(reveal_downloaded_installer(folder, failing).error(),
            "desktop delivery path is not a file: " + folder.string());
  EXPECT_EQ(reveal_downloaded_installer(folder / "missing", failing).error(),
            "desktop delivery path does not exist: " + (folder / "missing").string());
  // The extra "." is missing from the expected message, because the path is reported in its
  // canonical form.
  EXPECT_EQ(reveal_downloaded_installer(folder / "." / "file", failing).error(),
            "could not reveal desktop delivery " + std::filesystem::canonical(folder / "file").string() +
                ": Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace update_kit::test

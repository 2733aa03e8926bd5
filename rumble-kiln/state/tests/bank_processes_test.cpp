// Several processes on one data folder: the bank lock held from a shell,
// simultaneous saves, and writers killed at random moments.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/state/settings_file.hpp"
#include "rumble-kiln/state/voice_bank.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"
#include "tools/test-support/eventually.hpp"

namespace rumble_kiln::state {
namespace {

namespace fs = std::filesystem;
namespace preset = engine::domain::preset;
using test::DataHome;
using test::rack_at;
using test_support::eventually;

constexpr auto kGenerous = std::chrono::milliseconds(60000);

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(BankProcesses, a_save_waits_for_the_lock_held_from_a_shell) {
  DataHome home;
  ASSERT_TRUE(create_data_folder(home.bank()).has_value());
  const fs::path held = home.root() / "held";
  const fs::path go = home.root() / "go";
  const fs::path prepared = home.root() / "prepared.json";
  test::write_file(prepared, preset::preset_document_json(preset::preset_from_rack_state(rack_at(3.0f), "deep dub")));
  // The script announces that it holds the lock, waits for the test's go, then
  // writes its voice before letting go.
  const std::string script = "touch " + quoted(held) + "; while [ ! -e " + quoted(go) + " ]; do sleep 0.02; done; cp " +
                             quoted(prepared) + " " + quoted(home.bank() / "deep dub.rkpreset.json");
  const std::string command = "flock " + quoted(home.data() / ".bank.lock") + " sh -c \"" + script + "\"";
  auto holder = std::async(std::launch::async, [command] { return std::system(command.c_str()); });
  ASSERT_TRUE(eventually([&] { return fs::exists(held); }, kGenerous));

  auto save = std::async(std::launch::async, [] { return save_voice_to_bank("Deep Dub", rack_at(-3.0f)); });
  // Still waiting while the shell holds the lock.
  EXPECT_EQ(save.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  test::write_file(go, "");
  EXPECT_EQ(holder.get(), 0);
  const auto saved = save.get();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, "deep dub");
  const auto listed = list_voice_bank(home.bank()).value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "deep dub");
  EXPECT_FLOAT_EQ(preset::rack_state_from_preset(read_voice_file(listed[0].path).value()).value().level_db, -3.0f);
}

TEST(BankProcesses, two_processes_saving_at_once_lose_no_voice) {
  DataHome home;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start[1]);
      char byte;
      (void)::read(start[0], &byte, 1);  // returns when the parent closes its end
      int failures = 0;
      for (int i = 0; i < 50; ++i) {
        failures += !save_voice_to_bank("p" + std::to_string(k) + " voice " + std::to_string(i), rack_at(1.0f));
        const std::string shared = "Shared Voice " + std::to_string(i % 10);
        if (i < 10) {
          std::string cased = shared;
          if (k == 1) std::transform(cased.begin(), cased.end(), cased.begin(), ::toupper);
          failures += !save_voice_to_bank(cased, rack_at(2.0f));
        }
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(home.bank())) {
    ++files;
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".writing"), std::string::npos) << name;
    const auto doc = read_voice_file(entry.path());
    ASSERT_TRUE(doc.has_value()) << name;
    EXPECT_TRUE(preset::rack_state_from_preset(*doc).has_value()) << name;
  }
  EXPECT_EQ(files, 110u);
  EXPECT_EQ(list_voice_bank(home.bank()).value().size(), 110u);
}

// Runs fn in a child process to its end.
template <class F>
void in_another_process(F fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    fn();
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The listing is reused while the folder stands still, and every save,
// rename and delete by another process is in the next call's listing, also
// one made within the same clock tick as the call before it.
TEST(BankProcesses, a_change_by_another_process_is_in_the_next_listing) {
  DataHome home;
  ASSERT_TRUE(save_voice_to_bank("First", rack_at(1.0f)).has_value());
  const auto names = [] {
    std::vector<std::string> out;
    const auto listing = voice_bank_listing_or_empty();
    for (const auto& entry : *listing) out.push_back(entry.name);
    return out;
  };
  EXPECT_EQ(names(), std::vector<std::string>{"First"});
  // Once the folder has settled, calls share one listing.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const auto settled = voice_bank_listing_or_empty();
  EXPECT_EQ(voice_bank_listing_or_empty().get(), settled.get());

  in_another_process([] { (void)save_voice_to_bank("Second", rack_at(2.0f)); });
  EXPECT_EQ(names(), (std::vector<std::string>{"First", "Second"}));
  in_another_process([&] { fs::rename(home.bank() / "First.rkpreset.json", home.bank() / "Third.rkpreset.json"); });
  EXPECT_EQ(names(), (std::vector<std::string>{"Second", "Third"}));
  in_another_process([&] { fs::remove(home.bank() / "Second.rkpreset.json"); });
  EXPECT_EQ(names(), std::vector<std::string>{"Third"});
  // Changes in quick succession, each listed at once.
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Quick " + std::to_string(i);
    in_another_process([&] { (void)save_voice_to_bank(name, rack_at(0.0f)); });
    const auto now = names();
    EXPECT_NE(std::find(now.begin(), now.end(), name), now.end()) << name;
  }
}

TEST(BankProcesses, writers_killed_at_random_moments_never_leave_a_torn_or_missing_file) {
  DataHome home;
  const fs::path settings = home.data() / "settings.json";
  const fs::path voice = home.bank() / "Loop.rkpreset.json";
  // The child rewrites both files in a loop, each version numbered by the
  // sample rate and the master level.
  const auto writer = [] {
    for (std::uint32_t i = 1;; ++i) {
      StoredSettings s;
      s.audio.sample_rate = i;
      s.audio.input = std::string(static_cast<std::size_t>(i % 4000), 'x');
      if (!save_settings_file(s)) ::_exit(3);
      if (!save_voice_to_bank("Loop", rack_at(static_cast<float>(i % 12)))) ::_exit(4);
    }
  };
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> pause_us(0, 20000);
  for (int round = 0; round < 50; ++round) {
    const pid_t pid = ::fork();
    if (pid == 0) writer();
    ASSERT_GT(pid, 0);
    if (round == 0) {
      // Once written, the files must exist for good.
      ASSERT_TRUE(eventually([&] { return fs::exists(settings) && fs::exists(voice); }, kGenerous));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed with " << WEXITSTATUS(status);
    const auto loaded = load_settings_file();
    ASSERT_TRUE(loaded.has_value()) << preset::fmt_preset_error(loaded.error());
    EXPECT_GE(loaded->audio.sample_rate, 1u);
    EXPECT_EQ(loaded->audio.input->size(), loaded->audio.sample_rate % 4000);
    const auto doc = read_voice_file(voice);
    ASSERT_TRUE(doc.has_value()) << preset::fmt_preset_error(doc.error());
    EXPECT_TRUE(preset::rack_state_from_preset(*doc).has_value());
  }
  // Killed writers may leave their own temporary files; they are never listed.
  const auto listed = list_voice_bank(home.bank());
  ASSERT_TRUE(listed.has_value());
  for (const auto& entry : *listed) EXPECT_EQ(entry.name, "Loop");
}

}  // namespace
}  // namespace rumble_kiln::state

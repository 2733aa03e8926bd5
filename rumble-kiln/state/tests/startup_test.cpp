/*
 * Puts files into a temporary data folder, starts a headless app over them and checks what the
 * start makes of them. They must be in place before start(), because the app reads them while it
 * is being built. Settings that cannot be used are moved to settings.rejected.json and give way to
 * defaults, with a toast that says so; a stored voice is looked up and becomes the rack in the
 * editor. The last test calls load_voice_state without an app, to read the toast of each failure.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <vector>

#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/settings_file.hpp"
#include "rumble-kiln/state/tests/app_test_support.hpp"

namespace rumble_kiln::state {
using namespace rumble_kiln::application;
namespace {

// The data folder is a member, so it exists before a test body runs and outlives the app that the
// body holds.
struct Startup : ::testing::Test {
  test::DataHome home;
  ManualClock clock;
  std::filesystem::path settings() const { return home.data() / "settings.json"; }
  std::unique_ptr<App> start() { return app_new_headless(test::quiet_env(clock)); }
};

TEST_F(Startup, garbage_settings_are_moved_aside_with_their_toast) {
  test::write_file(settings(), "garbage");
  auto app = start();
  ASSERT_TRUE(app->toasts.toast);
  EXPECT_EQ(app->toasts.toast->text,
            "Settings unreadable: the file is not valid settings JSON: expected value at line 1 column 1; the old "
            "file is kept as settings.rejected.json");
  EXPECT_EQ(app->toasts.toast->kind, ToastKind::error);
  EXPECT_EQ(test::read_file(home.data() / "settings.rejected.json"), "garbage");
  EXPECT_FALSE(std::filesystem::exists(settings()));
  EXPECT_EQ(app->settings, StoredSettings{});
}

// Temporary files that killed writers left in the data folder and the bank
// go at start; a fresh one (a writer still at work) and every file that is
// not ours stay.
TEST_F(Startup, leftovers_of_killed_writers_are_removed_and_nothing_else) {
  // Writes a file and, if asked, sets both its access and its modification time far into the past,
  // which makes it look abandoned. The lambda returns nothing because ASSERT_EQ can leave it
  // early.
  const auto plant = [](const std::filesystem::path& path, bool old) {
    test::write_file(path, "{");
    if (old) {
      const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
  };
  // These are old, end in .writing. and six letters or digits, and have a base name that belongs
  // to their folder: .rkpreset in the bank, settings or kit-memory in the data folder. The
  // preset's own name may be empty.
  const std::vector<std::filesystem::path> dead = {
      home.bank() / "Deep Dub.rkpreset.writing.aB3dE9", home.bank() / ".rkpreset.writing.Zz0000",
      home.data() / "settings.writing.Qw12Er", home.data() / "kit-memory.writing.Ty34Ui"};
  // Each differs from a leftover in one way: too fresh, no temporary ending, more text after the
  // ending, an unknown base name, or a known base name in the wrong folder.
  const std::vector<std::filesystem::path> kept = {
      home.bank() / "Fresh.rkpreset.writing.Op56As",  // fresh: a live writer's
      home.bank() / "Mine.rkpreset.json", home.bank() / "Mine.rkpreset.writing.aB3dE9.txt",
      home.data() / "notes.writing.aB3dE9", home.bank() / "settings.writing.Qw12Er"};
  for (const auto& path : dead) plant(path, true);
  // All but the fresh file are made old, so that their name or folder is what spares them and not
  // their age.
  for (const auto& path : kept) plant(path, path.filename() != "Fresh.rkpreset.writing.Op56As");
  auto app = start();
  for (const auto& path : dead) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

TEST_F(Startup, a_schema_it_does_not_know_is_named_in_the_toast) {
  // Everything but the version is well formed, so the version alone causes the refusal.
  test::write_file(
      settings(),
      R"({"schemaVersion": 2, "audio": {"input": null, "output": null, "sampleRate": 48000, "bufferFrames": 256}, "lastPreset": null, "appearance": {"appearance": null, "accent": null}})");
  auto app = start();
  ASSERT_TRUE(app->toasts.toast);
  EXPECT_EQ(app->toasts.toast->text,
            "Settings unreadable: settings schema version 2 is not supported (expected 1); the old file is kept as "
            "settings.rejected.json");
}

TEST_F(Startup, a_failed_move_starts_from_defaults) {
  // A folder in the way of the rejected copy: the rename fails, even for root.
  test::write_file(home.data() / "settings.rejected.json" / "keep", "x");
  test::write_file(settings(), "garbage");
  auto app = start();
  ASSERT_TRUE(app->toasts.toast);
  // When the move fails, the toast does not claim that a copy was kept; its last part says what
  // this launch uses instead.
  EXPECT_EQ(app->toasts.toast->text,
            "Settings unreadable: the file is not valid settings JSON: expected value at line 1 column 1; this "
            "launch starts from defaults");
}

TEST_F(Startup, the_stored_factory_voice_becomes_the_live_rack) {
  StoredSettings s;
  s.last_preset = stored_voice_new("Velvet Slap", engine::domain::preset::VoiceBank::kFactory);
  ASSERT_TRUE(save_settings_file(s));
  auto app = start();
  EXPECT_EQ(app->editor.voice_name, "Velvet Slap");
  EXPECT_EQ(app->editor.origin, VoiceOrigin::factory);
  // The whole rack is compared, not just the name, since the name could be set without the sound
  // being loaded.
  EXPECT_TRUE(racks_equal(app->editor.current, *engine::domain::preset::factory_voice_state("Velvet Slap")));
  // The loaded voice is also the state that edits are measured against, so a fresh start does not
  // count as edited.
  EXPECT_FALSE(has_unsaved_changes(app->editor));
  EXPECT_FALSE(app->toasts.toast);
}

TEST_F(Startup, a_missing_user_voice_keeps_the_default_rack) {
  StoredSettings s;
  s.last_preset = stored_voice_new("Gone", engine::domain::preset::VoiceBank::kUser);
  ASSERT_TRUE(save_settings_file(s));
  auto app = start();
  EXPECT_EQ(app->editor.voice_name, "Studio DI");
  EXPECT_FALSE(app->toasts.toast) << "not in the listing: silent";
}

TEST_F(Startup, a_user_voice_is_preferred_when_the_bank_is_not_named) {
  // The user voice takes the name of a factory voice, and its level of -7 dB shows which of the
  // two was loaded.
  ASSERT_TRUE(save_voice_to_bank("Velvet Slap", test::rack_at(-7.0f)));
  StoredSettings s;
  s.last_preset = StoredVoice{"Velvet Slap", std::nullopt};
  ASSERT_TRUE(save_settings_file(s));
  auto app = start();
  EXPECT_EQ(app->editor.origin, VoiceOrigin::user);
  EXPECT_EQ(app->editor.current.level_db, -7.0f);
}

TEST(VoiceLoad, failures_name_the_voice_between_curly_quotes) {
  test::DataHome home;
  ManualClock clock;
  // The slot starts empty, and each failure below replaces the toast before it.
  ToastSlot toasts{std::nullopt, clock.clock()};
  // The flag picks the bank: true looks for a file in the user's folder, false for a built-in
  // voice, and each has its own message.
  EXPECT_FALSE(load_voice_state({"Nope", true}, toasts));
  EXPECT_EQ(toasts.toast->text, "The file for \u201CNope\u201D is no longer in the folder");
  EXPECT_EQ(toasts.toast->kind, ToastKind::failure);
  EXPECT_FALSE(load_voice_state({"Nope", false}, toasts));
  EXPECT_EQ(toasts.toast->text, "No factory voice named \u201CNope\u201D");
  test::write_file(home.bank() / "Broken.rkpreset.json", "{");
  EXPECT_FALSE(load_voice_state({"Broken", true}, toasts));
  // Finding the text at position 0 is a prefix check; what follows is the detail of the parse
  // error, which this test leaves open.
  EXPECT_EQ(toasts.toast->text.rfind("Could not open \u201CBroken\u201D: ", 0), 0u) << toasts.toast->text;
}

}  // namespace
}  // namespace rumble_kiln::state

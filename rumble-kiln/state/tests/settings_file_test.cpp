/*
 * Checks how settings are loaded, saved and set aside as settings.json in a temporary data folder.
 * Loading takes a missing file as defaults but reports an unusable one, and it keeps odd values as
 * they were read; separate functions turn them into usable audio values or a packed appearance.
 * The tests compare file bytes and complete error texts, so a change of wording or layout shows up
 * here. The last ones cover saves that are refused, where the old file must survive, and saves
 * that meet symbolic links.
 */
#include "rumble-kiln/state/settings_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "rumble-kiln/state/stored_json.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"

namespace rumble_kiln::state {
namespace {

namespace fs = std::filesystem;
namespace preset = engine::domain::preset;
using test::DataHome;
using test::read_file;
using test::write_file;

std::string display(const PresetError& error) { return preset::fmt_preset_error(error); }

TEST(SettingsFile, missing_file_gives_defaults_and_creates_nothing) {
  DataHome home;
  const auto loaded = load_settings_file();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, StoredSettings{});
  // DataHome makes only the root folder, so anything below it would have come from the load.
  EXPECT_FALSE(fs::exists(home.root() / "Velmora Software"));
  EXPECT_EQ(appearance_of_settings(*loaded), pack_appearance(1, 0, 2, 2));  // dark with amber
}

TEST(SettingsFile, first_save_creates_the_folder_and_loads_back) {
  DataHome home;
  StoredSettings s;
  s.audio.output = "hw:CARD=Bass";
  s.last_preset = stored_voice_new("Deep Dub", VoiceBank::kUser);
  ASSERT_TRUE(save_settings_file(s).has_value());
  // The file holds exactly the text of stored_settings_json, with nothing added before or after.
  EXPECT_EQ(read_file(home.data() / "settings.json"), stored_settings_json(s));
  EXPECT_EQ(load_settings_file().value(), s);
}

TEST(SettingsFile, bare_name_saves_back_as_an_object_and_odd_rates_survive_other_changes) {
  DataHome home;
  write_file(home.data() / "settings.json",
             R"({"schemaVersion": 1, "audio": {"input": null, "output": null, "sampleRate": 12345,)"
             R"( "bufferFrames": 100}, "lastPreset": "Studio DI"})");
  auto loaded = load_settings_file();
  ASSERT_TRUE(loaded.has_value());
  // The older-looking bare string gives a name with no bank, which is not the same as naming the
  // user or factory bank.
  EXPECT_EQ(loaded->last_preset, (StoredVoice{"Studio DI", std::nullopt}));
  // Normalizing gives a separate record: rate 12345 becomes 48000 and 100 frames become 256, while
  // loaded->audio keeps the values it was read with.
  const StoredAudio used = stored_audio_normalized(loaded->audio);
  EXPECT_EQ(used.sample_rate, 48000u);
  EXPECT_EQ(used.buffer_frames, 256u);
  // An appearance change saves the record as read: the rate stays 12345.
  store_appearance_strings(loaded->appearance, pack_appearance(1, 0, 1, 3));
  ASSERT_TRUE(save_settings_file(*loaded).has_value());
  const std::string text = read_file(home.data() / "settings.json");
  EXPECT_NE(text.find("\"sampleRate\": 12345,"), std::string::npos);
  // A missing bank is left out of the object, not written as null.
  EXPECT_NE(text.find("\"lastPreset\": {\n    \"name\": \"Studio DI\"\n  },"), std::string::npos) << text;
  EXPECT_NE(text.find("\"appearance\": \"light\",\n    \"accent\": \"graphite\""), std::string::npos);
  // A change of the audio request replaces the whole section.
  stored_audio_clone(loaded->audio, used);
  EXPECT_EQ(loaded->audio, (StoredAudio{std::nullopt, std::nullopt, 48000, 256}));
}

TEST(SettingsFile, appearance_words_map_exactly) {
  // Words match exactly, case included, and each half falls back by itself: an unknown or missing
  // mode gives 2 (dark), an unknown or missing accent gives 2 (amber). So no mode with "graphite"
  // packs as 2 and 3, while "Dark" with "Teal" packs as 2 and 2.
  struct Case {
    std::optional<std::string> mode, accent;
    std::uint8_t want_mode, want_accent;
  } cases[] = {
      {"system", "blue", 0, 0}, {"light", "teal", 1, 1},
      {"dark", "amber", 2, 2},  {std::nullopt, "graphite", 2, 3},
      {"Dark", "Teal", 2, 2},   {std::nullopt, std::nullopt, 2, 2},
      {"", "", 2, 2},
  };
  for (const Case& c : cases) {
    const PackedAppearance word = appearance_from_strings(c.mode, c.accent);
    EXPECT_EQ(word, pack_appearance(1, 0, c.want_mode, c.want_accent)) << c.mode.value_or("-");
    // Writing the word back must give strings that read as the same word, even where the first
    // strings were unknown and the word holds the fallback.
    StoredAppearance back;
    store_appearance_strings(back, word);
    EXPECT_EQ(appearance_from_strings(back.appearance, back.accent), word);
  }
  // The bank is compared as exact text, so "User" is not the user bank. With no bank asked for,
  // the stored one is ignored and the name alone decides, again with its case.
  EXPECT_TRUE(stored_voice_matches(StoredVoice{"A", "user"}, "A", VoiceBank::kUser));
  EXPECT_FALSE(stored_voice_matches(StoredVoice{"A", "User"}, "A", VoiceBank::kUser));
  EXPECT_TRUE(stored_voice_matches(StoredVoice{"A", "User"}, "A", std::nullopt));
  EXPECT_FALSE(stored_voice_matches(StoredVoice{"a", std::nullopt}, "A", std::nullopt));
}

TEST(SettingsFile, unusable_files_give_their_own_errors) {
  DataHome home;
  const fs::path path = home.data() / "settings.json";
  const std::string shown = "could not read `" + path.string() + "`: ";
  // The three files fail at different stages: parsing, text encoding and schema version. An empty
  // file is an error, unlike a missing one, which loads as defaults.
  struct Case {
    std::string bytes;
    std::string display;
  } cases[] = {
      {"", shown + "the file is not valid settings JSON: EOF while parsing a value at line 1 column 0"},
      {"{\"schemaVersion\": 1, \"audio\": {\"input\": \"\xFF\"}}", shown + "the file is not valid UTF-8"},
      {R"({"schemaVersion": 2, "audio": {"input": null, "output": null, "sampleRate": 48000, "bufferFrames": 256}})",
       "settings schema version 2 is not supported (expected 1)"},
  };
  for (const Case& c : cases) {
    write_file(path, c.bytes);
    const auto loaded = load_settings_file();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(display(loaded.error()), c.display);
  }
  // The message alone (for the start-up toast) has no action word or path.
  write_file(path, "");
  EXPECT_EQ(preset::preset_error_message(load_settings_file().error()),
            "the file is not valid settings JSON: EOF while parsing a value at line 1 column 0");
  fs::remove(path);
  // A folder under the file's name makes the read fail for root as well, so this case needs no
  // change of rights.
  fs::create_directory(path);
  EXPECT_EQ(display(load_settings_file().error()), shown + "Is a directory");
}

TEST(SettingsFile, a_second_rejection_replaces_the_first) {
  DataHome home;
  const fs::path data = home.data();
  // With nothing to move, rejecting is an error and not a silent success.
  EXPECT_EQ(display(reject_settings_file().error()),
            "could not move `" + (data / "settings.json").string() + "`: No such file or directory");
  write_file(data / "settings.json", "first");
  ASSERT_TRUE(reject_settings_file().has_value());
  write_file(data / "settings.json", "second");
  ASSERT_TRUE(reject_settings_file().has_value());
  // The move overwrites an earlier rejected copy, so just the newest one is kept.
  EXPECT_EQ(read_file(data / "settings.rejected.json"), "second");
  EXPECT_FALSE(fs::exists(data / "settings.json"));
}

TEST(SettingsFile, save_into_a_read_only_folder_keeps_the_old_bytes) {
  DataHome home;
  const fs::path data = home.data();
  write_file(data / "settings.json", "old bytes");
  // Root writes anywhere: the check then runs as an unprivileged user.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    // The temporary root is made for its owner alone. Another user must be able to pass through
    // it, or the child would be stopped there and not at the data folder, which it may read but
    // not write.
    fs::permissions(home.root(), fs::perms::all, fs::perm_options::replace);
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  } else {
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const std::string want = "could not save `" + (data / "settings.json").string() + "`: Permission denied";
  // Rights given up cannot be taken back, so a forked child gives them up and the test process
  // keeps its own. Exit 0 means the expected error, 1 a save that went through, 2 another error
  // text and 3 rights that could not be dropped.
  const int status = test::in_child([&] {
    // The group goes first: once the user id has changed, the process may no longer change its
    // group.
    if (as_root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
    const auto saved = save_settings_file(StoredSettings{});
    if (saved.has_value()) return 1;
    return display(saved.error()) == want ? 0 : 2;
  });
  // Done before any skip or failed check, so that DataHome can delete the folder at the end.
  fs::permissions(data, fs::perms::owner_all);
  if (status == 3) GTEST_SKIP() << "cannot drop root's rights here";
  EXPECT_EQ(status, 0) << want;
  EXPECT_EQ(read_file(data / "settings.json"), "old bytes");
  // A refused save must leave no temporary file behind, so the folder holds the old settings
  // alone.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(data)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST(SettingsFile, planted_links_never_change_their_targets) {
  DataHome home;
  const fs::path data = home.data();
  const fs::path victim = home.root() / "victim";
  write_file(victim, "keep me");
  fs::create_directories(data);
  // A link waits under a plain temporary name. A save that opened this name and followed it would
  // overwrite the victim.
  fs::create_symlink(victim, data / "settings.writing");
  ASSERT_TRUE(save_settings_file(StoredSettings{}).has_value());
  EXPECT_EQ(read_file(victim), "keep me");
  fs::remove(data / "settings.json");
  // Now the link stands in place of the settings file itself, after removing the file that the
  // first save made. The save has to replace the link and not write through it, so the name ends
  // as a regular file.
  fs::create_symlink(victim, data / "settings.json");
  ASSERT_TRUE(save_settings_file(StoredSettings{}).has_value());
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(data / "settings.json"));
  EXPECT_EQ(load_settings_file().value(), StoredSettings{});
}

}  // namespace
}  // namespace rumble_kiln::state

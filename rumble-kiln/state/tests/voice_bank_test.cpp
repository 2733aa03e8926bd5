/*
 * Exercises the bank of voice files on a real folder: saving, finding, listing, reading, deleting
 * and exporting. Each test first creates a DataHome, because most of the calls locate the bank
 * themselves instead of being given its path. A save cleans the typed name, looks for an existing
 * file to reuse and returns the name it really used. Listing goes by file name and kind alone,
 * while reading checks the file, its encoding and its JSON in turn. Failures come back as values
 * that the tests take apart.
 */
#include "rumble-kiln/state/voice_bank.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln-engine/tests/infra/hostile_voice_files.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"

namespace rumble_kiln::state {
namespace {

namespace fs = std::filesystem;
namespace preset = engine::domain::preset;
namespace rack = engine::domain::rack;
using test::DataHome;
using test::read_file;
using test::write_file;

rack::RackState loud_rack(float level_db = 6.0f) { return test::rack_at(level_db); }

std::vector<std::string> names_of(const std::vector<BankEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Sorted because a directory iterator gives its entries in no fixed order.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VoiceBank, save_reuses_an_existing_name_that_differs_only_in_case) {
  DataHome home;
  ASSERT_EQ(save_voice_to_bank("deep dub", loud_rack(1.0f)).value(), "deep dub");
  EXPECT_EQ(find_existing_voice_name("Deep Dub"), "deep dub");
  EXPECT_EQ(find_existing_voice_name("Deep Dubs"), std::nullopt);
  // The second save lands in the first file and keeps its spelling, both in the file name and in
  // the document. Reading back level 2.0 instead of 1.0 shows that the content was replaced.
  ASSERT_EQ(save_voice_to_bank("Deep Dub", loud_rack(2.0f)).value(), "deep dub");
  EXPECT_EQ(files_in(home.bank()), std::vector<std::string>{"deep dub.rkpreset.json"});
  const auto doc = read_voice_file(home.bank() / "deep dub.rkpreset.json");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->name, "deep dub");
  EXPECT_FLOAT_EQ(preset::rack_state_from_preset(*doc).value().level_db, 2.0f);
  // The lock file sits in the data folder and stays empty.
  EXPECT_EQ(read_file(home.data() / ".bank.lock"), "");
}

TEST(VoiceBank, names_are_cleaned_into_file_names) {
  DataHome home;
  // Blanks at the ends are dropped and the slash becomes a dash. The document inside carries the
  // same cleaned name as the file.
  ASSERT_EQ(save_voice_to_bank("  Slap / Pop  ", loud_rack()).value(), "Slap - Pop");
  EXPECT_EQ(read_voice_file(home.bank() / "Slap - Pop.rkpreset.json").value().name, "Slap - Pop");
  // Of 120 letters 96 are kept, and the returned name is the shortened one, so the caller can tell
  // what was saved.
  const std::string long_name(120, 'a');
  ASSERT_EQ(save_voice_to_bank(long_name, loud_rack()).value(), std::string(96, 'a'));
  EXPECT_TRUE(fs::exists(home.bank() / (std::string(96, 'a') + ".rkpreset.json")));
  EXPECT_EQ(voice_file_path("Dub/Echo: take 2"), home.bank() / "Dub-Echo- take 2.rkpreset.json");
  // A name of blanks leaves nothing after trimming, so a fixed name takes its place and the path
  // still has a stem.
  EXPECT_EQ(voice_file_path("   "), home.bank() / "Untitled.rkpreset.json");
  EXPECT_EQ(presets_dir_display(), home.bank().string());
}

TEST(VoiceBank, listing_order_and_what_counts_as_a_voice_file) {
  DataHome home;
  // The content "{}" lacks the members a voice needs, which shows that listing does not parse the
  // files. Pairs such as "Alpha" and "alpha" need a file system that tells case apart.
  for (const char* name : {"beta", "Alpha", "alpha", "Beta", "\xC3\x89tude", "\xC3\xA9tude", "ember", ".hidden", ""}) {
    write_file(home.bank() / (std::string(name) + ".rkpreset.json"), "{}");
  }
  // Near misses of the suffix: it must match in lower case and stand at the very end of the file
  // name.
  for (const char* other : {"Caps.RKPRESET.JSON", "x.rkpreset.json.bak", "notes.txt", "Deep.rkpreset.writing.AbC123"}) {
    write_file(home.bank() / other, "{}");
  }
  // Only regular files, or links to them, are voices: a FIFO, a link to a
  // device, a dangling link and a folder under a voice file's name are not.
  infra_test::plant_hostile_voice_files(home.bank());  // Fifo, Zero, Huge (a regular file), Folder
  fs::create_symlink(home.bank() / "ember.rkpreset.json", home.bank() / "Linked.rkpreset.json");
  fs::create_symlink(home.bank() / "gone", home.bank() / "Dangling.rkpreset.json");
  const auto listed = list_voice_bank(home.bank());
  ASSERT_TRUE(listed.has_value());
  // Letters are compared without case first, and a tie goes to the upper-case form: Alpha, alpha,
  // Beta, beta. A file that consists of the suffix alone has the empty name and comes first.
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"", ".hidden", "Alpha", "alpha", "Beta", "beta", "ember",
                                                         "Huge", "Linked", "\xC3\x89tude", "\xC3\xA9tude"}));
  EXPECT_EQ((*listed)[2].path, home.bank() / "Alpha.rkpreset.json");

  const auto missing = list_voice_bank(home.root() / "nowhere");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(preset::fmt_preset_error(missing.error()),
            "could not list `" + (home.root() / "nowhere").string() + "`: No such file or directory");
}

// A file name that is not valid UTF-8 is listed with U+FFFD for each bad
// sequence, and the entry still leads to the file's real bytes.
TEST(VoiceBank, names_that_are_not_utf8_are_shown_with_replacement_characters) {
  DataHome home;
  // FF never occurs in UTF-8, and C3 opens a two-byte character that the following dot cannot
  // complete. That makes two bad sequences, hence two replacement characters in the name.
  const fs::path odd = home.bank() / "bad\xFF tone\xC3.rkpreset.json";
  ASSERT_TRUE(save_voice_to_bank("Plain", loud_rack(3.0f)).has_value());
  fs::copy_file(home.bank() / "Plain.rkpreset.json", odd);
  const auto listed = list_voice_bank(home.bank());
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].name, "bad\xEF\xBF\xBD tone\xEF\xBF\xBD");
  EXPECT_EQ((*listed)[0].path, odd);
  EXPECT_TRUE(read_voice_file((*listed)[0].path).has_value());
  // The factory voices take indexes 0 to 31, so 32 is the first bank voice.
  EXPECT_EQ(build_voice_listing()[32], (VoiceEntry{"bad\xEF\xBF\xBD tone\xEF\xBF\xBD", true}));
}

TEST(VoiceBank, voice_listing_is_factory_then_bank) {
  DataHome home;
  auto listing = build_voice_listing();
  ASSERT_EQ(listing.size(), 32u);
  EXPECT_EQ(listing.front(), (VoiceEntry{"Studio DI", false}));
  // Listing without a bank folder gives just the factory voices and does not create the folder.
  EXPECT_FALSE(fs::exists(home.bank()));
  ASSERT_TRUE(save_voice_to_bank("Mine", loud_rack()).has_value());
  listing = build_voice_listing();
  ASSERT_EQ(listing.size(), 33u);
  EXPECT_EQ(listing.back(), (VoiceEntry{"Mine", true}));
}

TEST(VoiceBank, reading_refuses_what_is_not_a_voice_file) {
  DataHome home;
  const auto planted = infra_test::plant_hostile_voice_files(home.bank());
  for (const auto& entry : planted) {
    const fs::path path = home.bank() / (entry.name + ".rkpreset.json");
    // Run under a time limit because opening a FIFO for reading can block for good. The path is
    // copied into the lambda, so a read that is still stuck does not refer to the loop's variable.
    const auto result = infra_test::finishes_within([path] { return read_voice_file(path); });
    ASSERT_TRUE(result.has_value()) << entry.name << " did not return";
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error(), PresetError(PersistError{"read", path.string(), std::strerror(entry.error_number)}));
  }
  const fs::path bad_text = home.bank() / "Latin1.rkpreset.json";
  // E9 opens a three-byte sequence in UTF-8, but a quote follows. Bad encoding counts as a read
  // error, whereas valid text that is not JSON gives InvalidJson, as the next file shows.
  write_file(bad_text, "{\"name\": \"Caf\xE9\"}");
  EXPECT_EQ(read_voice_file(bad_text).error(),
            PresetError(PersistError{"read", bad_text.string(), "the file is not valid UTF-8"}));
  const fs::path broken = home.bank() / "Broken.rkpreset.json";
  write_file(broken, "{ not json");
  const auto refused = read_voice_file(broken);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(std::get_if<preset::InvalidJson>(&refused.error()), nullptr);
}

TEST(VoiceBank, delete_removes_files_only) {
  DataHome home;
  ASSERT_TRUE(save_voice_to_bank("Gone", loud_rack()).has_value());
  ASSERT_TRUE(delete_voice_file(home.bank() / "Gone.rkpreset.json").has_value());
  EXPECT_FALSE(fs::exists(home.bank() / "Gone.rkpreset.json"));
  const fs::path folder = home.bank() / "Folder.rkpreset.json";
  // The inner folder makes a recursive delete visible: it must still be there after the refusal.
  fs::create_directories(folder / "inside");
  const auto refused = delete_voice_file(folder);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(std::get<PersistError>(refused.error()).action, "delete");
  EXPECT_TRUE(fs::exists(folder / "inside"));
}

TEST(VoiceBank, export_outside_the_bank_still_creates_the_bank) {
  DataHome home;
  // The test does not make the exports folder, so the write has to create the missing parent
  // itself.
  const fs::path outside = home.root() / "exports" / "Mine.rkpreset.json";
  const auto doc = preset::preset_from_rack_state(loud_rack(), "Mine");
  ASSERT_EQ(write_voice_document(outside, doc).value(), outside);
  EXPECT_TRUE(fs::is_directory(home.bank()));
  EXPECT_EQ(read_voice_file(outside).value(), doc);
  EXPECT_EQ(write_voice_to_bank(doc).value(), home.bank() / "Mine.rkpreset.json");
}

}  // namespace
}  // namespace rumble_kiln::state

/*
 * Checks how an entered voice name is cleaned, how the change is described to the user, and which
 * words name a bank. clean_voice_name and voice_name_change_note take the same raw text, one
 * returning the result and the other a note, or nothing when the name was fine as entered.
 */
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"

#include <gtest/gtest.h>

namespace {

using namespace engine::domain::preset;

TEST(VoiceName, clean_voice_name_cases) {
  const std::string letters120(120, 'a');
  struct Case {
    std::string entered;
    std::string cleaned;
  } cases[] = {
      {"  Low/End:Mix  ", "Low-End-Mix"},
      {letters120, std::string(96, 'a')},
      {"///", "---"},
      {"     ", "Untitled"},
      {"", "Untitled"},
      {"Plain Name-1.2_x", "Plain Name-1.2_x"},
      // Letters and digits of any script are kept; tabs are replaced.
      {"Bässe \xE6\xB7\xB1\xE3\x81\x84 \xD9\xA3", "Bässe \xE6\xB7\xB1\xE3\x81\x84 \xD9\xA3"},
      {"a\tb", "a-b"},
      // Cutting at 96 characters counts code points and trims what it exposes.
      {std::string(95, 'b') + " c", std::string(95, 'b')},
      {std::string(50, 'x') + std::string(60, '\xC3'), std::string(50, 'x') + std::string(46, '-')},
      {"bad\xFF", "bad-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_voice_name(c.entered), c.cleaned) << c.entered;
  }
  // 120 two-byte letters keep 96 letters, 192 bytes.
  std::string wide;
  for (int i = 0; i < 120; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(clean_voice_name(wide).size(), 192u);
}

// A replaced character is listed once however often it occurs, as the two slashes show. When
// characters were replaced, the note does not mention the trimmed spaces.
TEST(VoiceName, change_note_says_what_cleaning_did) {
  struct Case {
    std::string entered;
    std::optional<std::string> note;
  } cases[] = {
      {"Clean", std::nullopt},
      {"  Low/End:Mix/  ", "with \"/:\" replaced by \"-\""},
      {"a\"b\\c\td", "with \"\\\"\\\\\\t\" replaced by \"-\""},
      {"  spaced  ", "without the spaces at either end"},
      {std::string(120, 'a'), "shortened to 96 characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(voice_name_change_note(c.entered), c.note) << c.entered;
  }
}

TEST(VoiceName, bank_words_match_exactly) {
  EXPECT_EQ(parse_voice_bank("factory"), VoiceBank::kFactory);
  EXPECT_EQ(parse_voice_bank("user"), VoiceBank::kUser);
  // Neither case nor surrounding spaces are forgiven.
  for (const char* other : {"Factory", "user ", "", "users"}) {
    EXPECT_EQ(parse_voice_bank(other), std::nullopt) << other;
  }
}

}  // namespace

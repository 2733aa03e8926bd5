/*
 * Checks copying text into fixed-size char and char16_t fields: long text is cut so a final zero
 * still fits, and the rest of the field is zeroed.
 */
#include "rumble-kiln/plugin/abi/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rumble_kiln::plugin::abi {
namespace {

TEST(TextCopy, char8_field_truncates_and_zero_fills) {
  char field[256];
  std::fill(std::begin(field), std::end(field), 'x');
  copy_char8_field(std::string(300, 'a'), field, sizeof field);
  EXPECT_EQ(std::string(field), std::string(255, 'a'));
  EXPECT_EQ(field[255], '\0');
  // The buffer still holds 255 'a's, so the loop below fails if only one terminator is written.
  copy_char8_field("Fx", field, sizeof field);
  EXPECT_STREQ(field, "Fx");
  for (std::size_t i = 2; i < sizeof field; ++i) ASSERT_EQ(field[i], '\0');
}

TEST(TextCopy, utf16_field_never_splits_a_pair) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t units;  // units written before the zero fill
  };
  const std::string pair = "\xF0\x9F\x8E\xB8";  // U+1F3B8, two units
  const Case cases[] = {
      {"127 ASCII characters fill the field", std::string(127, 'a'), 127},
      {"longer text stops at 127", std::string(200, 'a'), 127},
      {"a pair that would be the 127th unit is left out", std::string(126, 'a') + pair, 126},
      {"a pair that ends at the 127th unit is kept", std::string(125, 'a') + pair, 127},
      {"a BMP character counts one unit", "\xC2\xB0", 1},
      {"empty text", "", 0},
  };
  for (const Case& c : cases) {
    char16_t field[128];
    std::fill(std::begin(field), std::end(field), u'x');
    copy_utf16_field(c.text, field, 128);
    // The scan is bounded, so an unterminated field gives 128 and fails the comparison instead of
    // being overrun.
    std::size_t n = 0;
    while (n < 128 && field[n] != 0) ++n;
    EXPECT_EQ(n, c.units) << c.what;
    for (std::size_t i = n; i < 128; ++i) ASSERT_EQ(field[i], 0) << c.what;
  }
  char16_t field[4];
  copy_utf16_field(pair + "b", field, 4);
  // 0x1F3B8 - 0x10000 = 0xF3B8; its top ten bits, 0x3C, join 0xD800 and its low ten, 0x3B8, join
  // 0xDC00.
  EXPECT_EQ(field[0], 0xD83C);
  EXPECT_EQ(field[1], 0xDFB8);
  EXPECT_EQ(field[2], u'b');
  EXPECT_EQ(field[3], 0);
}

TEST(TextCopy, utf16_field_replaces_broken_utf8) {
  char16_t field[8];
  // 0xFF can't occur in UTF-8 and 0xC2 lacks its continuation byte; each yields its own U+FFFD.
  copy_utf16_field("a\xFF\xC2", field, 8);
  EXPECT_EQ(field[0], u'a');
  EXPECT_EQ(field[1], 0xFFFD);
  EXPECT_EQ(field[2], 0xFFFD);
  EXPECT_EQ(field[3], 0);
}

}  // namespace
}  // namespace rumble_kiln::plugin::abi

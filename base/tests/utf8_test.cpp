#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Utf8, scalar_lengths_refuse_overlong_surrogate_and_out_of_range_forms) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
  } cases[] = {
      {"A", 1},
      {"\xC3\xA9", 2},          // U+00E9
      {"\xE2\x86\x92", 3},      // U+2192
      {"\xF0\x9F\x8E\xB8", 4},  // U+1F3B8
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\xC0\x80", 0},          // overlong NUL
      {"\xC1\xBF", 0},          // overlong U+007F
      {"\xE0\x9F\xBF", 0},      // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", 0},  // overlong U+FFFF
      {"\xED\xA0\x80", 0},      // U+D800
      {"\xED\xBF\xBF", 0},      // U+DFFF
      {"\xF4\x90\x80\x80", 0},  // U+110000
      {"\xF5\x80\x80\x80", 0},
      {"\x80", 0},          // stray continuation
      {"\xE2\x86", 0},      // truncated
      {"\xE2\x41\x92", 0},  // bad continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rk::utf8_scalar_length(c.bytes, 0), c.length) << testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_TRUE(rk::is_valid_utf8("Bass \xE2\x86\x92 \xF0\x9F\x8E\xB8"));
  EXPECT_FALSE(rk::is_valid_utf8("Bass \xED\xA0\x80"));
}

TEST(Utf8, encoder_writes_what_the_validator_accepts) {
  for (const std::uint32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string out;
    rk::append_utf8(out, cp);
    EXPECT_EQ(rk::utf8_scalar_length(out, 0), out.size()) << cp;
    EXPECT_EQ(out.size(), cp < 0x80 ? 1u : cp < 0x800 ? 2u : cp < 0x10000 ? 3u : 4u) << cp;
  }
  std::string out;
  rk::append_utf8(out, 0x2192);
  EXPECT_EQ(out, "\xE2\x86\x92");
}

}  // namespace

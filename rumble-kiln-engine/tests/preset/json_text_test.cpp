/*
 * Checks the JSON text layer in both directions: floats and strings are appended to a caller's
 * string, and a strict parser returns either a value or a message. A finite float must survive
 * writing and reading with the same bits, whatever the process locale. Numbers too large for a
 * float become infinite when read and are not refused. Duplicate keys and malformed text are
 * errors that say where the trouble is.
 */
#include "rumble-kiln-engine/domain/preset/json_text.hpp"

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include <optional>

#include "tools/test-support/german_locale.hpp"

namespace {

using engine::domain::preset::append_json_f32;
using engine::domain::preset::append_json_string;
using engine::domain::preset::parse_strict_json;

std::string f32_text(float v) {
  std::string out;
  append_json_f32(out, v);
  return out;
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
std::uint32_t bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(JsonText, f32_numbers_are_shortest_with_whole_numbers_keeping_a_point) {
  // Plain digits are used up to 1e20 and down to 1e-7, with an exponent beyond that, as in 1.5e21
  // and 1.25e-8. JSON has no spelling for NaN or infinity, so both are written as 0.0.
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.85f, "0.85"},
      {3.0f, "3.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {20000.0f, "20000.0"},
      {-0.445528f, "-0.445528"},
      {-62.0f, "-62.0"},
      {0.1f, "0.1"},
      {1.5f, "1.5"},
      {16777216.0f, "16777216.0"},
      {1e20f, "100000000000000000000.0"},
      {1.5e21f, "1.5e21"},
      {1e-7f, "0.0000001"},
      {1.25e-8f, "1.25e-8"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "0.0"},
      {std::numeric_limits<float>::infinity(), "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << c.text;
}

TEST(JsonText, every_f32_text_reads_back_to_the_same_bits) {
  // The fixed seed repeats the same sequence on each run. Using random bits as floats, not random
  // values in a range, reaches tiny and huge exponents as well.
  std::mt19937 rng(1234);
  for (int i = 0; i < 20000; ++i) {
    float v;
    const std::uint32_t b = rng();
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string text = f32_text(v);
    const auto parsed = parse_strict_json(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    const float back = parsed->is_number_float() ? static_cast<float>(parsed->get<double>())
                                                 : static_cast<float>(parsed->get<std::int64_t>());
    ASSERT_EQ(bits(back), b) << text;
  }
}

TEST(JsonText, reading_numbers_rounds_once_into_f32) {
  // 3.40282357e38 lies just past the midpoint between the largest float and 2^128, so it rounds to
  // infinity. The last case is about 1e-19 above the midpoint between 1 and the next float.
  // Rounded to the nearest double it would fall on that midpoint, and the second rounding would go
  // to even and give 1.0. The parser has to keep the result on the upper side.
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"0.85", 0.85f},
      {"1e39", std::numeric_limits<float>::infinity()},
      {"-1e39", -std::numeric_limits<float>::infinity()},
      {"3.40282357e38", std::numeric_limits<float>::infinity()},
      {"1e-50", 0.0f},
      // Beyond the double range too: still infinite, never refused.
      {"1e999", std::numeric_limits<float>::infinity()},
      {"-2.5E+400", -std::numeric_limits<float>::infinity()},
      {"1e-999", 0.0f},
      {"-1e-50", -0.0f},
      {"1e-45", std::numeric_limits<float>::denorm_min()},
      // Halfway between two f32 values by less than a double can hold.
      {"1.00000005960464477550", 1.0000001f},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_strict_json(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    ASSERT_TRUE(parsed->is_number_float()) << c.text;
    EXPECT_EQ(bits(static_cast<float>(parsed->get<double>())), bits(c.value)) << c.text;
  }
  // A whole number beyond the double range, and one inside a text that only
  // looks like a number.
  const auto huge = parse_strict_json("[" + std::string(400, '9') + ", \"1e999\", -1" + std::string(400, '0') + "]");
  ASSERT_TRUE(huge.has_value()) << huge.error();
  EXPECT_EQ(static_cast<float>((*huge)[0].get<double>()), std::numeric_limits<float>::infinity());
  // Handling of oversized numbers must leave quoted text alone, so this stays a string with the
  // same characters.
  EXPECT_EQ((*huge)[1], "1e999");
  EXPECT_EQ(static_cast<float>((*huge)[2].get<double>()), -std::numeric_limits<float>::infinity());
  // Malformed numbers stay malformed.
  for (const char* bad : {"[01e999]", "[1e999.5]", "[-]", "[1.e5]"}) {
    EXPECT_FALSE(parse_strict_json(bad).has_value()) << bad;
  }

  // Without a point the value has an integer type. The ".0" kept by the float writer is what makes
  // whole floats read back as floats.
  const auto whole = parse_strict_json("12");
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(whole->is_number_integer());
}

TEST(JsonText, number_text_ignores_the_process_locale) {
  // Both results live outside the block, so the assertions run after the German locale has been
  // restored.
  std::string written;
  std::optional<nlohmann::json> parsed;
  {
    const test_support::GermanNumericLocale german;
    // Without a decimal-comma locale the test would prove nothing, so it is skipped and not
    // passed.
    if (!german.active()) GTEST_SKIP() << "no German locale available";
    written = f32_text(0.85f);
    if (auto p = parse_strict_json("[0.85, 1e2]")) parsed = std::move(*p);
  }
  EXPECT_EQ(written, "0.85");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(static_cast<float>((*parsed)[0].get<double>()), 0.85f);
}

TEST(JsonText, strings_escape_quotes_backslashes_controls_and_bad_bytes) {
  struct Case {
    std::string raw;
    const char* text;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {"Bässe 4×10", "\"Bässe 4×10\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.raw);
    EXPECT_EQ(out, c.text);
    const auto back = parse_strict_json(out);
    // Only success is checked, because a replaced byte means the parsed string can't equal the raw
    // one in each case.
    ASSERT_TRUE(back.has_value()) << out;
  }
}

TEST(JsonText, strict_reader_refuses_duplicates_and_malformed_text) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"a": 1, "a": 2})", "duplicate key `a`"},
      {R"({"m": {"c": {"k": 1, "k": 1}}})", "duplicate key `k` in `m.c`"},
      {R"({"m": [{"x": 1}, {"y": 1, "y": 2}]})", "duplicate key `y` in `m.1`"},
      // Syntax errors carry the reader's own text with line and column.
      {R"({"a": 1} x)", "parse error at line 1, column 10: "},
      {R"({"a": 1,})", "parse error at line 1, column 9: "},
      {"", "parse error at line 1, column 1: "},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_strict_json(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    // Only the start of the message is compared, which leaves the library's wording after the
    // position free. The path joins keys and array positions with dots, so "m.1" is the second
    // element of "m"; a duplicate at the top level has no path.
    EXPECT_TRUE(parsed.error().starts_with(c.message)) << c.text << " gave " << parsed.error();
  }
  // The same key in sibling objects is fine.
  EXPECT_TRUE(parse_strict_json(R"({"a": {"k": 1}, "b": {"k": 2}})").has_value());
}

}  // namespace

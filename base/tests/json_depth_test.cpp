#include "base/json_depth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rk {
namespace {

std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonDepth, the_limit_level_passes_and_the_next_bracket_is_found) {
  EXPECT_FALSE(json_too_deep(nested(kJsonMaxDepth)));
  const auto over = json_too_deep(nested(kJsonMaxDepth + 1));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->offset, static_cast<std::size_t>(kJsonMaxDepth));
  EXPECT_EQ(json_depth_error_text(*over), "recursion limit exceeded at line 1 column 128");
  // Siblings do not add up; closing brackets give the levels back.
  EXPECT_FALSE(json_too_deep(nested(100) + nested(100) + "{\"a\": " + nested(126) + "}"));
}

TEST(JsonDepth, brackets_inside_strings_do_not_count) {
  const std::string deep_text = "\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"";
  EXPECT_FALSE(json_too_deep("[" + deep_text + ", {\"k\\\\\": " + deep_text + "}]"));
  // An escaped backslash ends nothing: the quote after it closes the string.
  EXPECT_TRUE(json_too_deep("[\"\\\\\"" + std::string(200, '[')));
}

TEST(JsonDepth, unclosed_and_broken_documents_are_found_by_line_and_column) {
  const struct {
    std::string text;
    std::size_t line, column;
  } cases[] = {
      {std::string(80000, '['), 1, 128},
      {"{\n  \"a\":\n" + std::string(200, '{'), 3, 127},
      {std::string(60, '[') + "\n" + std::string(60, '{') + "\n  " + std::string(20, '['), 3, 10},
      {std::string(80000, '[') + std::string(80000, '}'), 1, 128},
  };
  for (const auto& c : cases) {
    const auto at = json_too_deep(c.text);
    ASSERT_TRUE(at) << c.text.substr(0, 20);
    EXPECT_EQ(at->line, c.line);
    EXPECT_EQ(at->column, c.column);
  }
  // Stray closers do not buy extra levels.
  EXPECT_TRUE(json_too_deep(std::string(50, ']') + nested(kJsonMaxDepth + 1)));
}

}  // namespace
}  // namespace rk

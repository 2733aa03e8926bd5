#pragma once
// The nesting check every reader of outside JSON runs first. JSON parsers,
// serialisers, tree walks and destructors of parsed values recurse once per
// level, so a document of a few hundred kilobytes of brackets can exhaust any
// thread's stack; no reader may let the bytes choose that depth. This scan is
// iterative and allocates nothing: it skips strings (with their escapes),
// counts "[" and "{" against "]" and "}", and stops at the first bracket that
// opens one level too many, whether the document is well-formed or not (an
// unclosed run of brackets is found the same way). Syntax is the parser's
// business; it runs only on text that passed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rk {

// Levels a document may nest, the outermost container counting as the first.
inline constexpr int kJsonMaxDepth = 127;

// Where a document first opens level kJsonMaxDepth + 1.
struct JsonTooDeep {
  std::size_t offset = 0;  // of the bracket, from the start of the text
  std::size_t line = 1;    // of the bracket, counted from 1
  std::size_t column = 1;  // bytes of that line up to and including it
};

// The position of the first bracket beyond the limit, or nothing.
std::optional<JsonTooDeep> json_too_deep(std::string_view text, int max_depth = kJsonMaxDepth);

// The refusal's text, "recursion limit exceeded".
inline constexpr std::string_view kJsonDepthMessage = "recursion limit exceeded";

// "recursion limit exceeded at line {line} column {column}", with the column
// as json_too_deep counts it.
std::string json_depth_error_text(const JsonTooDeep& at);

}  // namespace rk

#include "base/json_depth.hpp"

namespace rk {

std::optional<JsonTooDeep> json_too_deep(std::string_view text, int max_depth) {
  int depth = 0;
  std::size_t line = 1;
  std::size_t line_start = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      line_start = i + 1;
      // A line break ends no string in valid JSON; the parser refuses it.
      continue;
    }
    if (in_string) {
      if (c == '\\') {
        // The escaped byte cannot end the string; a line break there is the
        // parser's error, but it still starts a line.
        if (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max_depth) return JsonTooDeep{i, line, i - line_start + 1};
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

std::string json_depth_error_text(const JsonTooDeep& at) {
  return std::string(kJsonDepthMessage) + " at line " + std::to_string(at.line) + " column " +
         std::to_string(at.column);
}

}  // namespace rk

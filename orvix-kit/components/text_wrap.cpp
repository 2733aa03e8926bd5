/*
 * Splits text at line feeds, then fills lines greedily word by word, measuring candidate lines
 * with the font and turning the space before the first word that no longer fits into a line feed.
 */
#include "orvix-kit/components/text_wrap.hpp"

#include <cfloat>

#include <imgui.h>

namespace orvix_kit::components {

std::string break_lines_at_spaces(const ImFont* font, float size, std::string_view text, float wrap_width) {
  // The negated comparison also sends a NaN width down the unchanged path.
  if (font == nullptr || !(wrap_width > 0.0f)) return std::string(text);
  const auto width = [&](std::string_view s) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
  };
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view paragraph = text.substr(start, end - start);
    std::size_t line_start = 0;  // in paragraph
    std::size_t line_end = 0;    // end of the last word that fits
    std::size_t pos = 0;
    while (pos <= paragraph.size()) {
      const std::size_t space = std::min(paragraph.find(' ', pos), paragraph.size());
      // With room for "aa bb" but not for "aa bb cc", the break falls at index 5 and the tail
      // starts at 6. A candidate exactly wrap_width wide breaks too.
      if (line_end > line_start && width(paragraph.substr(line_start, space - line_start)) >= wrap_width) {
        out.append(paragraph.substr(line_start, line_end - line_start));
        out += '\n';
        line_start = line_end + 1;  // past the space
      }
      line_end = space;
      pos = space + 1;
    }
    out.append(paragraph.substr(std::min(line_start, paragraph.size())));
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace orvix_kit::components

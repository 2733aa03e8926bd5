#pragma once
// Line breaks of wrapped kit text. Dear ImGui's own wrapping also breaks
// after '.', ',', '/' and similar inside a word, which splits a URL or a
// version number ("v1.2." / "3"); the kit breaks lines at spaces only and
// leaves a word wider than the line to the toolkit.
#include <string>
#include <string_view>

struct ImFont;

namespace orvix_kit::components {

// The text with each space where a line ends replaced by a line break, so
// that every line of words fits wrap_width at the font and size (a single
// word wider than that stays on a line of its own). wrap_width <= 0: the
// text unchanged.
std::string break_lines_at_spaces(const ImFont* font, float size, std::string_view text, float wrap_width);

}  // namespace orvix_kit::components

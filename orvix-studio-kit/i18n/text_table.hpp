#pragma once
// Compile-time reading of a text table file embedded into the program (see
// embed_text_table.cmake). A table file holds one entry a line: for English
// the text alone (key and text are the same), for a translation the English
// key, one tab and the translated text. A malformed line fails the build.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "orvix-kit/i18n/catalog.hpp"

namespace orvix_studio_kit::i18n::text_table {

using orvix_kit::i18n::CatalogEntry;

enum class Columns { kText, kKeyAndText };

constexpr std::size_t count_lines(std::string_view file) {
  std::size_t lines = 0;
  for (char c : file) {
    if (c == '\n') ++lines;
  }
  if (!file.empty() && file.back() != '\n') ++lines;
  return lines;
}

template <std::size_t N>
constexpr std::array<CatalogEntry, N> parse(std::string_view file, Columns columns) {
  std::array<CatalogEntry, N> entries{};
  std::size_t at = 0;
  for (auto& entry : entries) {
    auto end = file.find('\n', at);
    if (end == std::string_view::npos) end = file.size();
    const auto line = file.substr(at, end - at);
    at = end + 1;
    if (line.empty()) throw std::logic_error("empty line in a text table");
    if (columns == Columns::kText) {
      if (line.find('\t') != std::string_view::npos) {
        throw std::logic_error("tab in an English text");
      }
      entry = {line, line};
      continue;
    }
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size() ||
        line.find('\t', tab + 1) != std::string_view::npos) {
      throw std::logic_error("a translated entry is key, tab, text");
    }
    entry = {line.substr(0, tab), line.substr(tab + 1)};
  }
  return entries;
}

}  // namespace orvix_studio_kit::i18n::text_table

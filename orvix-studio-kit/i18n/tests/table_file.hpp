#pragma once
// Reading the tab-separated data files of these tests: one record a line,
// fields split at tabs, lines starting with "#" skipped. "\u{XXXX}" in a
// field stands for that code point (for characters a diff would not show).

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/unistr.h>

namespace orvix_studio_kit::i18n::testing {

inline std::string utf8_of(char32_t c) {
  std::string out;
  icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(out);
  return out;
}

inline std::string unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field.compare(i, 3, "\\u{") == 0) {
      const auto close = field.find('}', i);
      out += utf8_of(static_cast<char32_t>(std::stoul(field.substr(i + 3, close - i - 3), nullptr, 16)));
      i = close;
    } else {
      out += field[i];
    }
  }
  return out;
}

inline std::vector<std::vector<std::string>> read_records(const std::string& name) {
  std::ifstream in(std::string(RK_TEST_DATA_DIR) + "/" + name);
  EXPECT_TRUE(in.good()) << "missing test data " << name;
  std::vector<std::vector<std::string>> records;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with('#')) continue;
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
      const auto tab = line.find('\t', at);
      fields.push_back(unescape(line.substr(at, tab - at)));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    records.push_back(std::move(fields));
  }
  return records;
}

}  // namespace orvix_studio_kit::i18n::testing

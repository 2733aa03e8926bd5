#include "orvix-kit/i18n/catalog_format.hpp"

#include <array>
#include <charconv>

namespace orvix_kit::i18n {
namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool is_valid_name(std::string_view name) {
  if (name.empty() || !is_name_start(name[0])) return false;
  for (char c : name) {
    if (!is_name_start(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The whole text is one decimal floating-point number as std::from_chars
// reads it (no leading white space, no "+").
bool is_decimal_number(std::string_view text) {
  if (text.empty()) return false;
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

constexpr std::string_view kMinusSign = "\u2212";

}  // namespace

std::string format_template(std::string_view pattern, std::span<const TemplateArg> args) {
  std::string out;
  out.reserve(pattern.size());
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '{') {
      if (pos + 1 < pattern.size() && pattern[pos + 1] == '{') {
        out += '{';
        pos += 2;
        continue;
      }
      const std::size_t next = pattern.find_first_of("{}", pos + 1);
      if (next == std::string_view::npos) {
        out.append(pattern.substr(pos));
        break;
      }
      if (pattern[next] == '{') {
        out.append(pattern.substr(pos, next - pos));
        pos = next;
        continue;
      }
      const std::string_view brace = pattern.substr(pos, next + 1 - pos);
      const std::string_view name = brace.substr(1, brace.size() - 2);
      std::string_view replacement = brace;
      if (is_valid_name(name)) {
        for (const TemplateArg& arg : args) {
          if (arg.name == name) {
            replacement = arg.value;
            break;
          }
        }
      }
      out.append(replacement);
      pos = next + 1;
    } else if (c == '}') {
      out += '}';
      pos += (pos + 1 < pattern.size() && pattern[pos + 1] == '}') ? 2 : 1;
    } else {
      const std::size_t next = pattern.find_first_of("{}", pos);
      const std::size_t end = next == std::string_view::npos ? pattern.size() : next;
      out.append(pattern.substr(pos, end - pos));
      pos = end;
    }
  }
  return out;
}

std::string template_fill_placeholder(std::string_view text, std::string_view name, std::string_view value) {
  std::string placeholder;
  placeholder.reserve(name.size() + 2);
  placeholder.append("{").append(name).append("}");
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = text.find(placeholder, pos);
    if (found == std::string_view::npos) break;
    out.append(text.substr(pos, found - pos)).append(value);
    pos = found + placeholder.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string localize_decimal_separator(CatalogLanguage language, std::string number) {
  if (static_cast<std::uint8_t>(language) < static_cast<std::uint8_t>(CatalogLanguage::kDe)) {
    return number;
  }
  const std::size_t point = number.find('.');
  if (point == std::string::npos) return number;
  std::string_view digits = number;
  // The sign belongs to the number: U+2212 as the product writes negatives,
  // or "+"/"-" as format_numeric_value does. One sign only.
  if (digits.starts_with(kMinusSign)) {
    digits.remove_prefix(kMinusSign.size());
  } else if (digits.starts_with('+') || digits.starts_with('-')) {
    digits.remove_prefix(1);
  }
  if (digits.starts_with('-') || !is_decimal_number(digits)) return number;
  number[point] = ',';
  return number;
}

std::string format_percent_localized(CatalogLanguage language, std::uint32_t percent) {
  std::array<char, 16> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), percent);
  std::string out(digits.data(), result.ptr);
  switch (language) {
    case CatalogLanguage::kDe:
    case CatalogLanguage::kFr:
    case CatalogLanguage::kEs:
    case CatalogLanguage::kRu: out.append("\u00A0%"); break;
    default: out.append("%"); break;
  }
  return out;
}

}  // namespace orvix_kit::i18n

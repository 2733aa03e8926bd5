/*
 * Finds interface texts by key, fills named placeholders in them and adapts the decimal separator
 * of numbers to the language. The steps are independent functions without shared state, and the
 * caller passes the catalog or language in. Missing keys and unknown placeholders stay visible in
 * the result instead of raising an error.
 */
#include "orvix-studio-kit/i18n/kit_text.hpp"

#include <charconv>

namespace orvix_studio_kit::i18n {
namespace {

// The search is linear, and the first of several entries with the same key wins.
const CatalogEntry* find_entry(std::span<const CatalogEntry> entries,
                               std::string_view key) {
  for (const auto& entry : entries) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

// This sign takes several bytes in UTF-8, so it is matched as a prefix and not as a char.
constexpr std::string_view kMinusSign = "\u2212";

bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// True when `text` is one decimal number: an optional sign, then digits with
// at most one point and at least one digit, nothing else.
bool reads_as_number(std::string_view text) {
  if (text.starts_with('+') || text.starts_with('-')) {
    text.remove_prefix(1);
  } else if (text.starts_with(kMinusSign)) {
    text.remove_prefix(kMinusSign.size());
  }
  if (text.empty()) return false;
  // This keeps out what from_chars would accept by itself, such as "inf", "nan" or a second minus
  // sign after the stripped one.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  }
  double value = 0.0;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), value,
                      std::chars_format::fixed);
  // Parsing stops at a second point, so "1.2.3" leaves characters over and is rejected. A lone "."
  // fails to parse.
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool uses_decimal_comma(CatalogLanguage language) {
  switch (language) {
    case CatalogLanguage::kDe:
    case CatalogLanguage::kFr:
    case CatalogLanguage::kEs:
    case CatalogLanguage::kPt:
    case CatalogLanguage::kRu:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The active language is tried first, then the default entries. On a miss the key itself is
// returned, so its characters must outlive the result.
LookupResult catalog_lookup_found(const Catalog& catalog,
                                  std::string_view key) {
  if (catalog.active != CatalogLanguage::kEn) {
    for (const auto& table : catalog.language_tables) {
      if (table.language != catalog.active) continue;
      if (const auto* entry = find_entry(table.entries, key)) {
        return {entry->text, true};
      }
      // Only the first table for the language is searched; a key missing there goes to the
      // defaults.
      break;
    }
  }
  if (const auto* entry = find_entry(catalog.default_entries, key)) {
    return {entry->text, true};
  }
  return {key, false};
}

std::string_view catalog_lookup(const Catalog& catalog, std::string_view key) {
  return catalog_lookup_found(catalog, key).text;
}

// The text is scanned once and inserted values are not scanned again, so braces inside a value
// stay as they are. "{{n}}" gives "{n}", and "{n} of {total}" with only n = 3 gives "3 of
// {total}".
std::string format_template(std::string_view text,
                            std::span<const TemplateArg> args) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
      out += '}';
      i += 2;
      continue;
    }
    if (c == '{' && i + 1 < text.size() && is_name_start(text[i + 1])) {
      std::size_t end = i + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      if (end < text.size() && text[end] == '}') {
        const auto name = text.substr(i + 1, end - i - 1);
        const TemplateArg* match = nullptr;
        for (const auto& arg : args) {
          if (arg.name == name) {
            match = &arg;
            break;
          }
        }
        if (match != nullptr) {
          out += match->value;
          i = end + 1;
          continue;
        }
      }
    }
    // For an unmatched placeholder only the brace is copied here, and scanning resumes right after
    // it.
    out += c;
    ++i;
  }
  return out;
}

// Only a text that is entirely a number changes: "1.5" becomes "1,5" in German, while "1.5 dB" is
// returned as it came.
std::string localize_decimal_separator(CatalogLanguage language,
                                       std::string text) {
  if (!uses_decimal_comma(language) || !reads_as_number(text)) return text;
  const auto point = text.find('.');
  if (point != std::string::npos) text[point] = ',';
  return text;
}

}  // namespace orvix_studio_kit::i18n

#pragma once
// The catalog shapes and the three text helpers the product catalog shares
// with the UI kit's own catalog: the entry, table and catalog records, the
// linear lookup with its English fall-back, template filling and the decimal
// separator of a value readout. Shapes and names follow the UI kit's text
// library (orvix-kit/i18n); once this library can depend on it, these give
// way to the kit's own.
//
// Everything here is pure, allocation-free where it returns views, and safe on
// any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvix_studio_kit::i18n {

// The interface languages, numbered as stored. kNone (nothing stored) reads
// as English wherever a catalog is built.
enum class CatalogLanguage : std::uint8_t {
  kEn = 0,
  kZhCn = 1,
  kZhHant = 2,
  kJa = 3,
  kKo = 4,
  kDe = 5,
  kFr = 6,
  kEs = 7,
  kPt = 8,
  kRu = 9,
  kNone = 10,
};

inline constexpr std::size_t kTranslatedLanguageCount = 9;

// One text: the English wording it is looked up by and the text shown. In an
// English table both are the same string.
struct CatalogEntry {
  std::string_view key;
  std::string_view text;
};

struct LanguageTable {
  std::span<const CatalogEntry> entries;
  CatalogLanguage language;
};

// English entries, the other languages' tables and the language to use.
struct Catalog {
  std::span<const CatalogEntry> default_entries;
  std::span<const LanguageTable> language_tables;
  CatalogLanguage active;
};

// The text stored under `key` for the catalog's language: the first table of
// that language, then the English table, then `key` itself. Keys compare byte
// for byte. The result borrows the catalog's constant text or `key`.
std::string_view catalog_lookup(const Catalog& catalog, std::string_view key);

// The same lookup, telling whether the key was found in any table.
struct LookupResult {
  std::string_view text;
  bool found;
};
LookupResult catalog_lookup_found(const Catalog& catalog, std::string_view key);

struct TemplateArg {
  std::string_view name;
  std::string_view value;
};

// `text` with every "{name}" replaced by the matching argument, "{{" and "}}"
// turned into single braces. A placeholder name is letters, digits and
// underscores, not starting with a digit; unknown names and stray braces are
// copied unchanged.
std::string format_template(std::string_view text,
                            std::span<const TemplateArg> args);

// For German, French, Spanish, Portuguese and Russian the first "." becomes
// "," when the text reads as a number (an optional "+", "-" or U+2212 minus
// sign, then a decimal number with nothing after it); otherwise, and for the
// other languages, the text comes back unchanged.
std::string localize_decimal_separator(CatalogLanguage language,
                                       std::string text);

}  // namespace orvix_studio_kit::i18n

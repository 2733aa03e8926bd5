#pragma once
// The product's own text catalog: every English text of the rack views
// (module names and descriptions, control and option labels, section titles,
// hints, tooltips, templates and the unit templates of value readouts) with
// its translation into the nine other interface languages. Views look a text
// up by its English wording; there are no message keys.
//
// The tables are constant data compiled into the program; every language
// holds the English keys in the English order. Lookups are pure and safe on
// any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"

namespace orvix_studio_kit::i18n {

// The catalog records and languages are the UI kit's.
using orvix_kit::i18n::Catalog;
using orvix_kit::i18n::catalog_lookup;
using orvix_kit::i18n::CatalogEntry;
using orvix_kit::i18n::CatalogLanguage;
using orvix_kit::i18n::language_code;
using orvix_kit::i18n::LanguageMemory;
using orvix_kit::i18n::LanguageTable;

inline constexpr std::size_t kTranslatedLanguageCount = 9;

// A lookup's text and whether the key was in any table (the text is the key
// itself when it was not).
struct LookupResult {
  std::string_view text;
  bool found;
};

// catalog_lookup, telling whether the key was found.
LookupResult catalog_lookup_found(const Catalog& catalog, std::string_view key);

// The English table (key and text equal).
std::span<const CatalogEntry> product_english_table();

// The nine language tables, zh-CN to ru in language order.
std::span<const LanguageTable> product_language_tables();

// The table of one language (the English table for kEn and kNone).
std::span<const CatalogEntry> product_table(CatalogLanguage language);

// Calls `visit` with every display text of the language's table, in table
// order; the font atlas walks these to know which glyphs the product needs.
template <class Visit>
void for_each_product_text(CatalogLanguage language, Visit&& visit) {
  for (const auto& entry : product_table(language)) visit(entry.text);
}

// The product catalog for a language; kNone (nothing stored) and any value
// above it read as English.
Catalog product_catalog(CatalogLanguage language);

// catalog_lookup_found with the same result, faster for the product catalog
// (found by position instead of a linear search); any other catalog is
// searched as catalog_lookup_found does.
LookupResult product_lookup_found(const Catalog& catalog, std::string_view key);

// The language whose code (language_code) is exactly `code`, or nothing.
std::optional<CatalogLanguage> catalog_language_from_code(std::string_view code);

// The translation of an English product text in the given language (a text
// that is not in the catalog comes back itself). The result borrows constant
// text or the argument.
std::string_view product_catalog_lookup(CatalogLanguage language, std::string_view english);

// The same in the interface language kept in the GUI context's memory
// (active_language_get; nothing stored reads as English).
std::string_view product_catalog_lookup(LanguageMemory& memory, std::string_view english);
Catalog product_catalog(LanguageMemory& memory);

// The same lookup in a catalog the caller built, as an owned string.
std::string catalog_text_owned(const Catalog& catalog, std::string_view english);

// A text lookup through the two functions above whose text is in no table
// falls back to itself; views are expected to hand only catalog texts, so
// tests count these. Value readouts (format_value_with_unit) are not counted:
// a readout such as "-inf dB" is expected to come back as it is.
namespace test_hooks {
std::uint64_t fallback_lookup_count();
void reset_fallback_lookup_count();
// Called with each text that fell back, on the thread that looked it up;
// null (the default) calls nothing.
using FallbackObserver = void (*)(std::string_view text);
void set_fallback_observer(FallbackObserver observer);
}  // namespace test_hooks

}  // namespace orvix_studio_kit::i18n

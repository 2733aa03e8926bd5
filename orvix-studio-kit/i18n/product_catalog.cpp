/*
 * Joins the generated tables, one per language, into a catalog and answers lookups by English
 * wording. product_catalog pairs the English table and the shared language tables with a
 * normalized language. The product_catalog_lookup overloads and catalog_text_owned go through
 * counted_lookup, which asks product_lookup_found. That one uses an index of English positions for
 * the product's own catalog and a linear search for other catalogs. A text found nowhere comes
 * back as itself, raises an atomic count and is passed to the observer if one is set.
 */
#include "orvix-studio-kit/i18n/product_catalog.hpp"

#include <array>
#include <atomic>
#include <unordered_map>

namespace orvix_studio_kit::i18n {

// One function per embedded table file (generated at build time).
namespace tables {
std::span<const CatalogEntry> en();
std::span<const CatalogEntry> zh_cn();
std::span<const CatalogEntry> zh_hant();
std::span<const CatalogEntry> ja();
std::span<const CatalogEntry> ko();
std::span<const CatalogEntry> de();
std::span<const CatalogEntry> fr();
std::span<const CatalogEntry> es();
std::span<const CatalogEntry> pt();
std::span<const CatalogEntry> ru();
}  // namespace tables

namespace {

// The order must follow the enum, because product_table indexes this array with the language value
// less one: kDe is 5 and sits at index 4. The array is built once, on the first call, so its
// address can identify the product catalog.
const std::array<LanguageTable, kTranslatedLanguageCount>& language_tables() {
  static const std::array<LanguageTable, kTranslatedLanguageCount> tables_ = {{
      {tables::zh_cn(), CatalogLanguage::kZhCn},
      {tables::zh_hant(), CatalogLanguage::kZhHant},
      {tables::ja(), CatalogLanguage::kJa},
      {tables::ko(), CatalogLanguage::kKo},
      {tables::de(), CatalogLanguage::kDe},
      {tables::fr(), CatalogLanguage::kFr},
      {tables::es(), CatalogLanguage::kEs},
      {tables::pt(), CatalogLanguage::kPt},
      {tables::ru(), CatalogLanguage::kRu},
  }};
  return tables_;
}

// Maps kNone (10) and any larger stored value, such as 200, to English. This also keeps the index
// computed in product_table inside the array.
CatalogLanguage normalized(CatalogLanguage language) {
  return static_cast<std::uint8_t>(language) >= static_cast<std::uint8_t>(CatalogLanguage::kNone) ? CatalogLanguage::kEn
                                                                                                  : language;
}

// Position of every English key. Every language table holds the English keys
// in the English order, so the position finds the translation too; an entry
// whose key is not at that position is found by the linear lookup instead.
const std::unordered_map<std::string_view, std::size_t>& english_positions() {
  static const auto positions = [] {
    // The keys are views into the English table's text, so the map copies no strings. For a
    // repeated key, emplace keeps the first position.
    std::unordered_map<std::string_view, std::size_t> map;
    const auto english = tables::en();
    map.reserve(english.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
      map.emplace(english[i].key, i);
    }
    return map;
  }();
  return positions;
}

// Compares addresses, not contents. Without this test, positions taken from the product's English
// table would be applied to a caller's unrelated tables.
bool is_product_catalog(const Catalog& catalog) {
  return catalog.default_entries.data() == tables::en().data() &&
         catalog.language_tables.data() == language_tables().data() &&
         catalog.language_tables.size() == language_tables().size();
}

std::atomic<std::uint64_t> g_fallbacks{0};
std::atomic<test_hooks::FallbackObserver> g_observer{nullptr};

std::string_view counted_lookup(const Catalog& catalog, std::string_view english) {
  const auto result = product_lookup_found(catalog, english);
  if (!result.found) {
    g_fallbacks.fetch_add(1, std::memory_order_relaxed);
    // The pointer is loaded once, so the null test and the call see the same observer even if
    // another thread replaces it in between.
    if (auto observer = g_observer.load(std::memory_order_relaxed)) {
      observer(english);
    }
  }
  return result.text;
}

}  // namespace

std::span<const CatalogEntry> product_english_table() { return tables::en(); }

LookupResult catalog_lookup_found(const Catalog& catalog, std::string_view key) {
  if (catalog.active != CatalogLanguage::kEn) {
    for (const auto& table : catalog.language_tables) {
      if (table.language != catalog.active) continue;
      if (auto text = orvix_kit::i18n::catalog_table_find(table.entries, key)) {
        return {*text, true};
      }
      // Just the first table of the active language is searched; after a miss there the English
      // table is next.
      break;
    }
  }
  if (auto text = orvix_kit::i18n::catalog_table_find(catalog.default_entries, key)) {
    return {*text, true};
  }
  return {key, false};
}

LookupResult product_lookup_found(const Catalog& catalog, std::string_view key) {
  if (!is_product_catalog(catalog)) return catalog_lookup_found(catalog, key);
  const auto& positions = english_positions();
  const auto at = positions.find(key);
  // A key without an English position is reported missing at once, which relies on the language
  // tables holding no keys beyond the English ones.
  if (at == positions.end()) return {key, false};
  const auto table = product_table(catalog.active);
  // The size and key checks cover a table that is shorter or ordered differently. Position 7 in a
  // table of 7 entries fails the first check, and the linear search can then still reach the
  // English text.
  if (at->second < table.size() && table[at->second].key == key) {
    return {table[at->second].text, true};
  }
  return catalog_lookup_found(catalog, key);
}

std::span<const LanguageTable> product_language_tables() { return language_tables(); }

std::span<const CatalogEntry> product_table(CatalogLanguage language) {
  language = normalized(language);
  if (language == CatalogLanguage::kEn) return tables::en();
  // English has already returned, so the value is 1 to 9 and the index 0 to 8.
  return language_tables()[static_cast<std::size_t>(language) - 1].entries;
}

Catalog product_catalog(CatalogLanguage language) {
  return Catalog{tables::en(), language_tables(), normalized(language)};
}

std::optional<CatalogLanguage> catalog_language_from_code(std::string_view code) {
  for (std::uint8_t i = 0; i < orvix_kit::i18n::kCatalogLanguageCount; ++i) {
    const auto language = static_cast<CatalogLanguage>(i);
    if (language_code(language) == code) return language;
  }
  return std::nullopt;
}

Catalog product_catalog(LanguageMemory& memory) {
  return product_catalog(orvix_kit::i18n::active_language_get(memory));
}

std::string_view product_catalog_lookup(LanguageMemory& memory, std::string_view english) {
  return counted_lookup(product_catalog(memory), english);
}

std::string_view product_catalog_lookup(CatalogLanguage language, std::string_view english) {
  return counted_lookup(product_catalog(language), english);
}

std::string catalog_text_owned(const Catalog& catalog, std::string_view english) {
  // The copy frees the result from the lifetime of `english`, which a missed lookup would
  // otherwise borrow.
  return std::string(counted_lookup(catalog, english));
}

namespace test_hooks {
std::uint64_t fallback_lookup_count() { return g_fallbacks.load(std::memory_order_relaxed); }
void reset_fallback_lookup_count() { g_fallbacks.store(0, std::memory_order_relaxed); }
void set_fallback_observer(FallbackObserver observer) { g_observer.store(observer, std::memory_order_relaxed); }
}  // namespace test_hooks

}  // namespace orvix_studio_kit::i18n

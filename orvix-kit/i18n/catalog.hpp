#pragma once
// Keyed text catalogs with per-language tables and fallback to English, the
// kit's own catalog (121 keys in ten languages) and the kit's fixed block of
// dialog texts. All data is static and read-only; lookups never fail and
// never allocate.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "orvix-kit/i18n/catalog_language.hpp"

namespace orvix_kit::i18n {

struct CatalogEntry {
  std::string_view key;
  std::string_view text;
};

struct LanguageTable {
  std::span<const CatalogEntry> entries;
  CatalogLanguage language;
};

// Any catalog: its English entries, the other languages' tables and the
// language lookups use. The product catalog is one too (keyed by its English
// wording).
struct Catalog {
  std::span<const CatalogEntry> default_entries;
  std::span<const LanguageTable> language_tables;
  CatalogLanguage active;
};

// The text of the first entry whose key has the same bytes, or nothing.
std::optional<std::string_view> catalog_table_find(std::span<const CatalogEntry> table, std::string_view key);

// The key's text in the catalog's active language; its English text when that
// language lacks the key; the key itself when English lacks it too.
std::string_view catalog_lookup(const Catalog& catalog, std::string_view key);

// catalog_lookup on the kit catalog in `language` (callers pass the active
// language; kNone reads English).
std::string_view kit_catalog_lookup(CatalogLanguage language, std::string_view key);

inline constexpr std::size_t kKitCatalogKeyCount = 121;

// The kit catalog: the English entries and the nine other languages' tables
// (languages 1 to 9 in order, each with the English keys in English order).
std::span<const CatalogEntry> kit_catalog_english();
std::span<const LanguageTable> kit_catalog_tables();
// The entries of one language (kNone gives English).
std::span<const CatalogEntry> kit_catalog_entries(CatalogLanguage language);

// The dialog components' texts, addressed by index; slots 18 and 24 are
// unused and empty.
inline constexpr std::size_t kDialogTextCount = 69;
using DialogTexts = std::array<std::string_view, kDialogTextCount>;

// The block of one language (kNone gives English).
const DialogTexts& dialog_texts(CatalogLanguage language);
// The block of the context's active language (none stored gives English).
const DialogTexts& dialog_texts_for_language(LanguageMemory& memory);

// Every kit text of one language, catalog then dialog block (empty slots
// left out): the text source the font atlas registers so that each of its
// characters has a glyph.
template <class Visit>
void for_each_kit_text(CatalogLanguage language, Visit&& visit) {
  for (const CatalogEntry& entry : kit_catalog_entries(language)) {
    visit(entry.text);
  }
  for (std::string_view text : dialog_texts(language)) {
    if (!text.empty()) visit(text);
  }
}

}  // namespace orvix_kit::i18n

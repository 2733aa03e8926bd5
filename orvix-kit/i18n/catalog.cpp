#include "orvix-kit/i18n/catalog.hpp"

#include "orvix-kit/i18n/kit_tables.hpp"

namespace orvix_kit::i18n {
namespace {

using KitTables = std::array<LanguageTable, kCatalogLanguageCount - 1>;

const KitTables& kit_tables() {
  static const KitTables tables = {{
      {kKitCatalogZhCn, CatalogLanguage::kZhCn},
      {kKitCatalogZhHant, CatalogLanguage::kZhHant},
      {kKitCatalogJa, CatalogLanguage::kJa},
      {kKitCatalogKo, CatalogLanguage::kKo},
      {kKitCatalogDe, CatalogLanguage::kDe},
      {kKitCatalogFr, CatalogLanguage::kFr},
      {kKitCatalogEs, CatalogLanguage::kEs},
      {kKitCatalogPt, CatalogLanguage::kPt},
      {kKitCatalogRu, CatalogLanguage::kRu},
  }};
  return tables;
}

const std::array<const DialogTexts*, kCatalogLanguageCount> kDialogBlocks = {
    &kDialogTextsEn, &kDialogTextsZhCn, &kDialogTextsZhHant, &kDialogTextsJa, &kDialogTextsKo,
    &kDialogTextsDe, &kDialogTextsFr,   &kDialogTextsEs,     &kDialogTextsPt, &kDialogTextsRu};

const LanguageTable* table_for(std::span<const LanguageTable> tables, CatalogLanguage language) {
  for (const LanguageTable& table : tables) {
    if (table.language == language) return &table;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string_view> catalog_table_find(std::span<const CatalogEntry> table, std::string_view key) {
  for (const CatalogEntry& entry : table) {
    if (entry.key == key) return entry.text;
  }
  return std::nullopt;
}

std::string_view catalog_lookup(const Catalog& catalog, std::string_view key) {
  if (catalog.active != CatalogLanguage::kEn) {
    if (const LanguageTable* table = table_for(catalog.language_tables, catalog.active)) {
      if (auto text = catalog_table_find(table->entries, key)) return *text;
    }
  }
  if (auto text = catalog_table_find(catalog.default_entries, key)) return *text;
  return key;
}

std::string_view kit_catalog_lookup(CatalogLanguage language, std::string_view key) {
  return catalog_lookup(Catalog{kKitCatalogEn, kit_tables(), language}, key);
}

std::span<const CatalogEntry> kit_catalog_english() { return kKitCatalogEn; }

std::span<const LanguageTable> kit_catalog_tables() { return kit_tables(); }

std::span<const CatalogEntry> kit_catalog_entries(CatalogLanguage language) {
  if (const LanguageTable* table = table_for(kit_tables(), language)) {
    return table->entries;
  }
  return kKitCatalogEn;
}

const DialogTexts& dialog_texts(CatalogLanguage language) {
  const auto index = static_cast<std::size_t>(language);
  return *kDialogBlocks[index < kDialogBlocks.size() ? index : 0];
}

const DialogTexts& dialog_texts_for_language(LanguageMemory& memory) {
  return dialog_texts(active_language_get(memory));
}

}  // namespace orvix_kit::i18n

/*
 * Checks the fallback chain of a catalog lookup: the active language's table, then English, then
 * the key itself. Small hand-made tables pin down what happens with a repeated language or a
 * repeated key, and the same chain is then run over the compiled kit tables. The last test checks
 * that lookups do not allocate once a first call has been made.
 */
#include <gtest/gtest.h>

#include <array>

#include "orvix-kit/i18n/catalog.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace orvix_kit::i18n {
namespace {

using L = CatalogLanguage;

constexpr CatalogEntry kEnglish[] = {{"greeting", "Hello"}, {"farewell", "Goodbye"}, {"only.en", "English only"}};
// The first German table wins over a later one with the same language.
constexpr CatalogEntry kGerman[] = {{"greeting", "Hallo"}, {"farewell", "Tschüss"}};
// Its key is absent from the first German table, so getting "English only" for it shows that a
// miss goes straight to English and never on to this table.
constexpr CatalogEntry kGermanLater[] = {{"only.en", "Nicht gewählt"}};
// With a repeated key the first entry wins, so the lookup gives "Bonjour".
constexpr CatalogEntry kFrench[] = {{"greeting", "Bonjour"}, {"greeting", "Salut"}};
constexpr LanguageTable kTables[] = {{kGerman, L::kDe}, {kGermanLater, L::kDe}, {kFrench, L::kFr}};

TEST(CatalogLookup, FallsBackToEnglishThenToTheKey) {
  const struct {
    L active;
    const char* key;
    const char* expected;
  } cases[] = {
      {L::kDe, "greeting", "Hallo"},          {L::kDe, "only.en", "English only"},
      {L::kDe, "missing.key", "missing.key"}, {L::kFr, "greeting", "Bonjour"},
      {L::kFr, "farewell", "Goodbye"},        {L::kJa, "greeting", "Hello"},
      {L::kEn, "greeting", "Hello"},          {L::kNone, "farewell", "Goodbye"},
      {L::kDe, "greeting.", "greeting."},     {L::kDe, "", ""},
  };
  for (const auto& c : cases) {
    const Catalog catalog{kEnglish, kTables, c.active};
    EXPECT_EQ(catalog_lookup(catalog, c.key), c.expected) << int(c.active) << " " << c.key;
  }
  EXPECT_EQ(catalog_table_find(kGerman, "farewell"), "Tschüss");
  // A key must match in full; a prefix of one finds nothing.
  EXPECT_EQ(catalog_table_find(kGerman, "farewel"), std::nullopt);
}

TEST(KitCatalogLookup, UsesTheKitTables) {
  EXPECT_EQ(kit_catalog_lookup(L::kDe, "window.close"), "Schließen");
  EXPECT_EQ(kit_catalog_lookup(L::kNone, "window.close"), "Close");
  EXPECT_EQ(kit_catalog_lookup(L::kZhHant, "language.label"), "語言");
  EXPECT_EQ(kit_catalog_lookup(L::kRu, "no.such.key"), "no.such.key");
}

TEST(CatalogLookup, NeverAllocates) {
  const Catalog catalog{kEnglish, kTables, L::kDe};
  // Called outside the guarded block because the kit tables are read on first use, and that first
  // use is not part of the promise.
  std::size_t total = kit_catalog_lookup(L::kDe, "action.save").size();
  EXPECT_REALTIME_SAFE({
    total += catalog_lookup(catalog, "only.en").size();
    total += catalog_lookup(catalog, "missing.key").size();
    for (std::uint8_t value = 0; value <= 10; ++value) {
      total += kit_catalog_lookup(static_cast<L>(value), "settings.title").size();
      total += kit_catalog_lookup(static_cast<L>(value), "no.such.key").size();
      total += dialog_texts(static_cast<L>(value))[25].size();
    }
  });
  EXPECT_GT(total, 0u);
}

}  // namespace
}  // namespace orvix_kit::i18n

/*
 * Checks the lookups against the compiled tables and a small catalog built by hand. The tests
 * follow the fall-back from language to English to the argument itself, hold the positional lookup
 * to the results of the linear one, and read the language through a fake memory. The count and
 * observer of missed texts are shared by the whole process, so the test that uses them resets them
 * before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvix-kit/i18n/tests/fake_language_memory.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace orvix_studio_kit::i18n {
namespace {

TEST(ProductCatalog, lookup_falls_back_to_english_then_to_the_text) {
  EXPECT_EQ(product_catalog_lookup(CatalogLanguage::kDe, "{active} of {total} active"), "{active} von {total} aktiv");
  EXPECT_EQ(product_catalog_lookup(CatalogLanguage::kEn, "Gate"), "Gate");
  EXPECT_EQ(product_catalog_lookup(CatalogLanguage::kNone, "Gate"), "Gate");
  EXPECT_EQ(product_catalog_lookup(CatalogLanguage::kJa, "Not a product text"), "Not a product text");

  // A language whose table lacks a key reads the English table.
  const CatalogEntry english[] = {{"Gate", "Gate"}, {"Comp", "Comp"}};
  // German lacks "Comp", so that key reads the English table, while "Drive" is in neither and is
  // reported as not found.
  const CatalogEntry german[] = {{"Gate", "Noise-Gate"}};
  const LanguageTable tables[] = {{german, CatalogLanguage::kDe}};
  const Catalog catalog{english, tables, CatalogLanguage::kDe};
  EXPECT_EQ(catalog_lookup(catalog, "Gate"), "Noise-Gate");
  EXPECT_EQ(catalog_lookup(catalog, "Comp"), "Comp");
  EXPECT_FALSE(catalog_lookup_found(catalog, "Drive").found);
  // No table here is French, so the search goes straight to the English entries.
  const Catalog french{english, tables, CatalogLanguage::kFr};
  EXPECT_EQ(catalog_lookup(french, "Gate"), "Gate");
}

// The positional lookup of the product catalog answers as the linear one.
TEST(ProductCatalog, fast_lookup_agrees_with_the_linear_lookup) {
  std::vector<std::string_view> keys;
  for (const auto& entry : product_english_table()) keys.push_back(entry.key);
  // Near misses show that both lookups compare exact bytes: "gate" differs from "Gate" in case and
  // "Gate " by a trailing space.
  keys.insert(keys.end(), {"", "Unknown", "gate", "Gate "});
  // Runs through the ten languages and kNone (10), which product_catalog turns into English.
  for (unsigned raw = 0; raw <= 10; ++raw) {
    const auto catalog = product_catalog(static_cast<CatalogLanguage>(raw));
    for (auto key : keys) {
      const auto fast = product_lookup_found(catalog, key);
      const auto linear = catalog_lookup_found(catalog, key);
      EXPECT_EQ(fast.found, linear.found) << raw << " " << key;
      EXPECT_EQ(fast.text, linear.text) << raw << " " << key;
    }
  }
}

// The GUI context's stored language decides; nothing stored, or a byte that
// is no language, reads English.
TEST(ProductCatalog, lookup_reads_the_stored_interface_language) {
  orvix_kit::i18n::testing::FakeLanguageMemory memory;
  EXPECT_EQ(product_catalog_lookup(memory, "Tuner"), "Tuner");
  // 10 is kNone, and 200 further down is outside the enum.
  memory.active = 10;
  EXPECT_EQ(product_catalog(memory).active, CatalogLanguage::kEn);
  memory.active = 200;
  EXPECT_EQ(product_catalog_lookup(memory, "Tuner"), "Tuner");
  memory.active = static_cast<std::uint8_t>(CatalogLanguage::kDe);
  EXPECT_EQ(product_catalog_lookup(memory, "Tuner"), "Stimmgerät");
  EXPECT_EQ(product_catalog(memory).active, CatalogLanguage::kDe);
  // Looking up a text must leave the stored language untouched, even when the stored byte is no
  // language.
  EXPECT_EQ(memory.writes, 0);
}

TEST(ProductCatalog, lookup_borrows_the_unknown_argument) {
  const std::string text = "Unknown text";
  const auto result = product_catalog_lookup(CatalogLanguage::kRu, text);
  // Compares addresses, because equal text alone would not tell a borrowed view from a copy.
  EXPECT_EQ(result.data(), text.data());
}

// The observer is a plain function pointer and cannot capture, so it reaches the test's local
// vector through this global. While it is null, missed texts are ignored.
std::vector<std::string>* g_missed = nullptr;
void remember_missed(std::string_view text) {
  if (g_missed != nullptr) g_missed->emplace_back(text);
}

TEST(ProductCatalog, test_hook_counts_texts_that_are_not_keys) {
  std::vector<std::string> missed;
  g_missed = &missed;
  test_hooks::set_fallback_observer(&remember_missed);
  // Other tests in the same process also look up unknown texts, so the count has to start from
  // zero here.
  test_hooks::reset_fallback_lookup_count();
  (void)product_catalog_lookup(CatalogLanguage::kDe, "Gate");
  (void)catalog_text_owned(product_catalog(CatalogLanguage::kFr), "Treble");
  EXPECT_EQ(test_hooks::fallback_lookup_count(), 0u);
  (void)product_catalog_lookup(CatalogLanguage::kDe, "Gatee");
  (void)catalog_text_owned(product_catalog(CatalogLanguage::kEn), "treble");
  // "Gatee" and the lower-case "treble" are not keys; each adds one, by way of both counted
  // functions.
  EXPECT_EQ(test_hooks::fallback_lookup_count(), 2u);
  EXPECT_EQ(missed, (std::vector<std::string>{"Gatee", "treble"}));
  // The observer and the global pointer are cleared before `missed` is destroyed; otherwise a
  // later miss would write to a dead vector.
  test_hooks::set_fallback_observer(nullptr);
  g_missed = nullptr;
  test_hooks::reset_fallback_lookup_count();
  EXPECT_EQ(test_hooks::fallback_lookup_count(), 0u);
}

TEST(ProductCatalog, every_text_of_a_language_is_visited_in_order) {
  std::vector<std::string_view> texts;
  for_each_product_text(CatalogLanguage::kKo, [&](std::string_view text) { texts.push_back(text); });
  const auto table = product_table(CatalogLanguage::kKo);
  ASSERT_EQ(texts.size(), table.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Equal addresses prove that the visitor receives views of the table's own texts, in table
    // order.
    EXPECT_EQ(texts[i].data(), table[i].text.data());
  }
}

TEST(ProductCatalog, language_codes_round_trip) {
  const char* codes[] = {"en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru"};
  for (unsigned i = 0; i < 10; ++i) {
    EXPECT_EQ(language_code(static_cast<CatalogLanguage>(i)), codes[i]);
    EXPECT_EQ(catalog_language_from_code(codes[i]), static_cast<CatalogLanguage>(i));
  }
  // kNone shares the code "en", yet looking up "en" gives kEn, so kNone is left out of the round
  // trip above.
  EXPECT_EQ(language_code(CatalogLanguage::kNone), "en");
  // Codes match whole and case-sensitively: a bare "zh" does not pick one of the two Chinese
  // languages.
  EXPECT_FALSE(catalog_language_from_code("zh").has_value());
  EXPECT_FALSE(catalog_language_from_code("EN").has_value());
}

}  // namespace
}  // namespace orvix_studio_kit::i18n

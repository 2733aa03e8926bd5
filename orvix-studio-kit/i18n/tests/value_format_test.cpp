/*
 * Checks value readouts in two forms: a finished English text such as "12.5 dB" adapted to a
 * language, and a number of seconds formatted from scratch. Expected texts come from a data file
 * or stand in the tests, and both forms take the language from the catalog passed in.
 */
#include "orvix-studio-kit/i18n/value_format.hpp"

#include <gtest/gtest.h>

#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "orvix-studio-kit/i18n/tests/table_file.hpp"

namespace orvix_studio_kit::i18n {
namespace {

CatalogLanguage language_of(const std::string& code) {
  const auto language = catalog_language_from_code(code);
  EXPECT_TRUE(language.has_value()) << code;
  // An unknown code has already failed the test; English lets the remaining records run.
  return language.value_or(CatalogLanguage::kEn);
}

// Every readout of the table, in its language, byte for byte.
TEST(ValueReadouts, localize_number_and_unit_per_language) {
  const auto records = testing::read_records("value_readouts.tsv");
  // Keeps a missing or cut-off file from passing with little or nothing compared.
  ASSERT_GT(records.size(), 90u);
  for (const auto& record : records) {
    ASSERT_EQ(record.size(), 3u);
    const auto catalog = product_catalog(language_of(record[0]));
    EXPECT_EQ(format_value_with_unit(catalog, record[1]), record[2]) << record[0] << " \"" << record[1] << "\"";
  }
}

TEST(ValueReadouts, decay_times_have_two_decimals_and_seconds) {
  EXPECT_EQ(format_value_text(product_catalog(CatalogLanguage::kEn), 1.5), "1.50 s");
  // Korean joins the unit to the number without a space.
  EXPECT_EQ(format_value_text(product_catalog(CatalogLanguage::kKo), 1.5), "1.50초");
  EXPECT_EQ(format_value_text(product_catalog(CatalogLanguage::kDe), 32.0), "32,00 s");
  EXPECT_EQ(format_value_text(product_catalog(CatalogLanguage::kRu), 0.03), "0,03 с");
}

// Nothing stored (10) and out-of-range bytes read English.
TEST(ValueReadouts, unset_language_reads_english) {
  // 10 is kNone, 11 the first value past the enum and 255 the largest its byte can hold.
  for (auto raw : {10, 11, 255}) {
    const auto catalog = product_catalog(static_cast<CatalogLanguage>(raw));
    EXPECT_EQ(catalog.active, CatalogLanguage::kEn);
    EXPECT_EQ(format_value_with_unit(catalog, "12.5 dB"), "12.5 dB");
    EXPECT_EQ(format_value_with_unit(catalog, "2.5 s"), "2.5 s");
  }
}

}  // namespace
}  // namespace orvix_studio_kit::i18n

#include "orvix-studio-kit/i18n/value_format.hpp"

#include <gtest/gtest.h>

#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "orvix-studio-kit/i18n/tests/table_file.hpp"

namespace orvix_studio_kit::i18n {
namespace {

CatalogLanguage language_of(const std::string& code) {
  const auto language = catalog_language_from_code(code);
  EXPECT_TRUE(language.has_value()) << code;
  return language.value_or(CatalogLanguage::kEn);
}

// Every readout of the table, in its language, byte for byte.
TEST(ValueReadouts, localize_number_and_unit_per_language) {
  const auto records = testing::read_records("value_readouts.tsv");
  ASSERT_GT(records.size(), 90u);
  for (const auto& record : records) {
    ASSERT_EQ(record.size(), 3u);
    const auto catalog = product_catalog(language_of(record[0]));
    EXPECT_EQ(format_value_with_unit(catalog, record[1]), record[2])
        << record[0] << " \"" << record[1] << "\"";
  }
}

TEST(ValueReadouts, decay_times_have_two_decimals_and_seconds) {
  EXPECT_EQ(format_value_text(product_catalog(CatalogLanguage::kEn), 1.5),
            "1.50 s");
  EXPECT_EQ(format_value_text(product_catalog(CatalogLanguage::kKo), 1.5),
            "1.50초");
  EXPECT_EQ(format_value_text(product_catalog(CatalogLanguage::kDe), 32.0),
            "32,00 s");
  EXPECT_EQ(format_value_text(product_catalog(CatalogLanguage::kRu), 0.03),
            "0,03 с");
}

// Nothing stored (10) and out-of-range bytes read English.
TEST(ValueReadouts, unset_language_reads_english) {
  for (auto raw : {10, 11, 255}) {
    const auto catalog = product_catalog(static_cast<CatalogLanguage>(raw));
    EXPECT_EQ(catalog.active, CatalogLanguage::kEn);
    EXPECT_EQ(format_value_with_unit(catalog, "12.5 dB"), "12.5 dB");
    EXPECT_EQ(format_value_with_unit(catalog, "2.5 s"), "2.5 s");
  }
}

TEST(KitText, decimal_separator_only_for_whole_numbers) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"12.5", "12,5"}, {"+3.0", "+3,0"}, {"-0.25", "-0,25"},
      {"\u22126.0", "\u22126,0"}, {"440", "440"}, {".5", ",5"},
      {"1.2.3", "1.2.3"}, {"-", "-"}, {"+", "+"}, {"+-1.0", "+-1.0"},
      {"1.5 dB", "1.5 dB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localize_decimal_separator(CatalogLanguage::kFr, c.in), c.out)
        << c.in;
    EXPECT_EQ(localize_decimal_separator(CatalogLanguage::kJa, c.in), c.in);
  }
}

TEST(KitText, template_fills_names_and_keeps_the_rest) {
  const TemplateArg args[] = {{"active", "3"}, {"total", "16"}};
  EXPECT_EQ(format_template("{active} of {total} active", args),
            "3 of 16 active");
  EXPECT_EQ(format_template("{{active}} {unknown} {1x} {active", args),
            "{active} {unknown} {1x} {active");
  EXPECT_EQ(format_template("}} {", args), "} {");
}

}  // namespace
}  // namespace orvix_studio_kit::i18n

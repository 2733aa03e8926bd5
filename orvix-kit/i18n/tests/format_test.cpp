/*
 * Checks the text helpers that turn templates, numbers and percentages into localized text, and
 * the one that shortens text to a width. Most tests walk a table of inputs and exact expected
 * strings, so a new rule is usually one more row. Number text is made in two steps that must run
 * in this order: format_numeric_value writes it with a point, then localize_decimal_separator
 * swaps in the comma. Truncation is measured with a fake layout of fixed glyph widths, which makes
 * the expected cuts simple sums.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/i18n/numeric.hpp"

namespace orvix_kit::i18n {
namespace {

using L = CatalogLanguage;

TEST(FormatTemplate, FillsNamedPlaceholdersAndCopiesEverythingElse) {
  // "count" appears twice and the first value wins, so "{count} results" gives "3 results". The
  // product value holds a placeholder itself, to show that filled-in text is not scanned again. In
  // the rows below, a brace that opens no valid name is copied and scanning goes on after it,
  // which is why "{a{b}" becomes "{aX".
  const std::vector<TemplateArg> args = {
      {"count", "3"}, {"b", "X"}, {"count", "second"}, {"_x1", "ok"}, {"product", "Rumble {count} Kiln"}};
  const struct {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"{count} results", "3 results"},
      {"{{count}}", "{count}"},
      {"{missing}", "{missing}"},
      {"{}", "{}"},
      {"{1}", "{1}"},
      {"{a b}", "{a b}"},
      {"{a-b}", "{a-b}"},
      {"{é}", "{é}"},
      {"{a{b}", "{aX"},
      {"a } b", "a } b"},
      {"}}{{", "}{"},
      {"end {", "end {"},
      {"end {count", "end {count"},
      {"{_x1}{b}", "okX"},
      {"{product}", "Rumble {count} Kiln"},  // values are not re-read
      {"", ""},
      {"plain", "plain"},
      {"{count}–{b} of {count}", "3–X of 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_template(c.pattern, args), c.expected) << c.pattern;
  }
}

TEST(TemplateFillPlaceholder, ReplacesEveryOccurrenceLiterally) {
  EXPECT_EQ(template_fill_placeholder("Save “{target}” as {target}?", "target", "A{b}"), "Save “A{b}” as A{b}?");
  // Unlike format_template, this helper does not treat doubled braces as an escape: only the inner
  // "{token}" is replaced and the outer braces stay.
  EXPECT_EQ(template_fill_placeholder("{{token}}", "token", "x"), "{x}");
  EXPECT_EQ(template_fill_placeholder("no placeholder", "token", "x"), "no placeholder");
  EXPECT_EQ(template_fill_placeholder("{product}{product}", "product", ""), "");
}

TEST(LocalizeDecimalSeparator, UsesACommaOnlyForWholeNumbersInCommaLanguages) {
  const struct {
    L language;
    const char* number;
    const char* expected;
  } cases[] = {
      {L::kDe, "1.5", "1,5"},     {L::kDe, "\u22121.5", "\u22121,5"},
      {L::kDe, "+1.30", "+1,30"}, {L::kDe, "-0.25", "-0,25"},
      {L::kRu, "1.2.3", "1.2.3"}, {L::kFr, "1.5 dB", "1.5 dB"},
      {L::kEs, "12", "12"},       {L::kPt, ".5", ",5"},
      {L::kDe, "+-1.5", "+-1.5"}, {L::kDe, "\u2212-1.5", "\u2212-1.5"},
      {L::kDe, "++1.5", "++1.5"}, {L::kDe, " 1.5", " 1.5"},
      {L::kDe, "abc.", "abc."},   {L::kJa, "1.5", "1.5"},
      {L::kEn, "1.5", "1.5"},     {L::kKo, "1.5", "1.5"},
      {L::kNone, "1.5", "1,5"},  // the none value counts from 5 up as well
  };
  // The text must be one whole number: at most one leading sign (plus, hyphen or U+2212), then
  // digits around a single point. A second sign, a space, a unit or a second point leaves it
  // untouched, so the separator has to be localized before a unit is appended.
  for (const auto& c : cases) {
    EXPECT_EQ(localize_decimal_separator(c.language, c.number), c.expected) << int(c.language) << " " << c.number;
  }
}

TEST(FormatPercentLocalized, PutsANoBreakSpaceBeforePercentWhereTheLanguageDoes) {
  const struct {
    L language;
    std::uint32_t percent;
    const char* expected;
  } cases[] = {
      {L::kFr, 50, "50\u00A0%"},
      {L::kDe, 0, "0\u00A0%"},
      {L::kEs, 7, "7\u00A0%"},
      {L::kRu, 100, "100\u00A0%"},
      {L::kPt, 50, "50%"},
      {L::kEn, 50, "50%"},
      {L::kZhCn, 4294967295u, "4294967295%"},
      {L::kNone, 1, "1%"},
  };
  // Portuguese takes a decimal comma but no space before the percent sign, so the two rules cannot
  // share one list of languages.
  for (const auto& c : cases) {
    EXPECT_EQ(format_percent_localized(c.language, c.percent), c.expected) << int(c.language);
  }
}

TEST(FormatNumericValue, FixedDecimalsWithPlusAndUnit) {
  const struct {
    double value;
    std::size_t decimals;
    const char* unit;
    bool plus;
    const char* expected;
  } cases[] = {
      {0.0004, 2, "", true, "0.00"},
      {0.001, 2, "", true, "+0.00"},
      {1.26, 1, "dB", false, "1.3 dB"},
      {1.3, 2, "", true, "+1.30"},
      {-1.5, 1, "dB", true, "-1.5 dB"},
      {2.5, 0, "ms", false, "2 ms"},
      {1e20, 0, "", false, "100000000000000000000"},
      {0.1, 20, "", false, "0.10000000000000000555"},
      {std::numeric_limits<double>::max(), 1, "", true, nullptr},
  };
  // The plus sign depends on the unrounded value: 0.001 exceeds 0.0005 and gives "+0.00", while
  // 0.0004 gives "0.00". Exact ties round to even, so 2.5 with no decimals gives "2".
  for (const auto& c : cases) {
    const std::string text = format_numeric_value(c.value, c.decimals, c.unit, c.plus);
    // A null expectation marks the largest double, where only the length is checked.
    if (c.expected != nullptr) {
      EXPECT_EQ(text, c.expected) << c.value;
    } else {
      EXPECT_EQ(text.size(), 1 + 309 + 2u);  // "+", 309 digits, ".0"
    }
  }
  EXPECT_EQ(format_numeric_value(1.0, 65535, "", false).size(), 2 + 65535u);
  // A custom formatter replaces everything: the decimals, the unit and the plus sign passed here
  // leave no trace in the result.
  EXPECT_EQ(format_numeric_value(0.5, 3, "dB", true, [](double v) { return "custom " + std::to_string(int(v * 10)); }),
            "custom 5");
  // German shows the plus sign with the number.
  EXPECT_EQ(localize_decimal_separator(L::kDe, format_numeric_value(1.3, 2, "", true)), "+1,30");
}

TEST(FormatNumericValueDeathTest, RefusesMoreThan65535Decimals) {
  // 65536 is the first count above the limit; the 65535 case above must still work.
  EXPECT_DEATH(format_numeric_value(1.0, 65536, "", false), "Formatting argument out of range");
}

// A monospaced layout: each scalar is 10 units wide, "…" is 6. Counts calls.
struct FakeGalley {
  std::string text;
  float width;
};
struct FakeLayout {
  int calls = 0;
  FakeGalley operator()(std::string_view text) {
    ++calls;
    float width = 0.0f;
    for (std::size_t pos = 0; pos < text.size(); pos = utf8_next(text, pos)) {
      // The ellipsis is tested by its bytes at the current scalar, so "Sett…" measures 4 * 10 + 6
      // = 46.
      width += text.substr(pos).starts_with(kEllipsis) ? 6.0f : 10.0f;
    }
    return {std::string(text), width};
  }
};
constexpr auto kWidth = [](const FakeGalley& galley) { return galley.width; };

TEST(TruncateText, KeepsTheLongestFittingPrefixOfWholeScalars) {
  const struct {
    const char* text;
    float max_width;
    const char* expected;
    bool truncated;
  } cases[] = {
      {"Settings", 80.0f, "Settings", false},
      {"Settings", 79.5f, "Settings", false},  // within the half-unit tolerance
      {"Settings", 79.4f, "Setting…", true},
      {"Settings", 46.5f, "Sett…", true},
      {"Settings", 16.0f, "S…", true},
      {"Settings", 6.0f, "…", true},
      {"Settings", 5.9f, "…", true},  // narrower than "…": returned alone
      {"A b", 26.0f, "A …", true},    // trailing space stays
      {"设置语言", 36.0f, "设置语…", true},
      {"Größe", 36.5f, "Grö…", true},
      {"", 0.0f, "", false},
  };
  // A text fits when its width is at most max_width + 0.5. "Settings" is 80 wide: it fits in 79.5
  // but not in 79.4, where "Setting…" at 76 is the longest cut that does. Cuts fall between
  // scalars, never inside the bytes of "ö" or "语".
  for (const auto& c : cases) {
    FakeLayout layout;
    const auto fitted = truncate_text_with_layout(c.text, c.max_width, layout, kWidth);
    EXPECT_EQ(fitted.galley.text, c.expected) << c.text << " in " << c.max_width;
    EXPECT_EQ(fitted.truncated, c.truncated) << c.text << " in " << c.max_width;
  }
}

TEST(TruncateText, LaysOutAtMostLogTwoOfTheLengthPlusTwoTexts) {
  for (std::size_t n : {1u, 2u, 3u, 7u, 8u, 100u, 1000u}) {
    const std::string text(n, 'x');
    for (float max_width = 0.0f; max_width < 10.0f * n; max_width += 10.0f * n / 13) {
      FakeLayout layout;
      const auto fitted = truncate_text_with_layout(text, max_width, layout, kWidth);
      // The bound allows a binary search over the n + 1 prefix lengths plus two extra layouts: for
      // n = 7 it is 3 + 2 = 5 calls, for n = 8 it is 4 + 2 = 6. Trying the prefixes one by one
      // would break it for long texts.
      const int bound = int(std::ceil(std::log2(double(n) + 1))) + 2;
      EXPECT_LE(layout.calls, bound) << n << " in " << max_width;
      // The floor of 6 is the ellipsis alone, which is returned even when the width is too small
      // for it.
      EXPECT_LE(fitted.galley.width, std::max(max_width + 0.5f, 6.0f));
    }
  }
}

}  // namespace
}  // namespace orvix_kit::i18n

/*
 * Checks how the interface language is chosen, stored and read back. Locale strings are parsed to
 * a language, the environment gives an ordered list of candidates, and start-up takes a stored
 * selection that parses, else the first candidate that parses, else English. The tests run on an
 * in-memory store that counts writes and repaint requests and on a fixed environment, so the
 * machine's own locale has no influence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/i18n/tests/fake_language_memory.hpp"

namespace orvix_kit::i18n {
namespace {

using testing::FakeLanguageMemory;
using testing::fixed_environment;
using L = CatalogLanguage;

TEST(ParseLocaleLanguage, MapsLocaleStringsToLanguages) {
  const struct {
    const char* locale;
    L expected;
  } cases[] = {
      {"de_DE.UTF-8", L::kDe},
      {"en_US.UTF-8", L::kEn},
      {"C", L::kEn},
      {"c", L::kEn},
      {"POSIX", L::kEn},
      {"posix", L::kEn},
      {"  fr_CA.UTF-8@euro ", L::kFr},
      {"es", L::kEs},
      {"pt_BR@euro", L::kPt},
      {"ru_RU.KOI8-R", L::kRu},
      {"ja_JP", L::kJa},
      {"KO-kr", L::kKo},
      {"zh_TW.UTF-8", L::kZhHant},
      {"zh-Hant-CN", L::kZhHant},
      {"zh-Hans-TW", L::kZhCn},
      {"zh", L::kZhCn},
      {"zh_CN.GB18030", L::kZhCn},
      {"zh-HK", L::kZhHant},
      {"zh-mo", L::kZhHant},
      {"zh-SG", L::kZhCn},
      {"zh-yue-Hant", L::kZhHant},
      {"zh-cmn-HK", L::kZhHant},
      {"zh-aaa-bbb-ccc-Hant", L::kZhHant},
      {"zh-aaa-bbb-ccc-ddd", L::kZhCn},
      {"zh-Latn", L::kNone},
      {"zh-Cyrl-TW", L::kNone},
      {"zh-1234", L::kZhCn},
      {"zh-419", L::kZhCn},
      {"cmn", L::kNone},
      {"deu", L::kNone},
      {"en-", L::kNone},
      {"", L::kNone},
      {"de-verylongtag", L::kNone},
      {"de-DE!", L::kNone},
      {"Deutsch", L::kNone},
      {"d", L::kNone},
  };
  // For Chinese a script tag beats the region, so "zh-Hans-TW" is simplified, and a script other
  // than Hans or Hant gives no language. Up to three three-letter tags may stand between "zh" and
  // the script or region. A malformed tag rejects the whole string, even when its start is a known
  // language, as in "de-DE!".
  for (const auto& c : cases) {
    EXPECT_EQ(parse_locale_language(c.locale), c.expected) << c.locale;
  }
}

TEST(SystemLanguageList, ReadsVariablesInOrderConvertedAndDeduplicated) {
  const struct {
    std::map<std::string, std::string, std::less<>> env;
    std::vector<std::string> expected;
  } cases[] = {
      {{{"LANGUAGE", "de:fr"}, {"LANG", "en_US.UTF-8"}}, {"de", "fr", "en-US"}},
      {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, {"C", "de-DE"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR@euro"}, {"LC_ALL", ""}}, {"fr-FR", "de-DE"}},
      {{{"LANGUAGE", "de_DE:de_DE.UTF-8::ja"}, {"LANG", "de_DE"}}, {"de-DE", "", "ja"}},
      {{{"LANGUAGE", ""}, {"LANG", "Pt_br"}}, {"Pt-br"}},
      {{{"LANGUAGE", "fr\xFF"}, {"LANG", "es_ES"}}, {"es-ES"}},
      {{}, {}},
  };
  // LANGUAGE is split at colons and comes before the LC variables, with LANG last. Codesets and
  // modifiers are cut off and "_" becomes "-", after which "de_DE" and "de_DE.UTF-8" are the same
  // entry and only the first stays. An empty variable or one that is not valid UTF-8 adds nothing,
  // but an empty item between colons is kept as "".
  for (const auto& c : cases) {
    EXPECT_EQ(system_language_list(fixed_environment(c.env)), c.expected);
  }
}

TEST(LanguageInit, PrefersAParsingSelectionThenTheEnvironment) {
  const struct {
    std::optional<std::string> selection;
    std::map<std::string, std::string, std::less<>> env;
    L expected;
  } cases[] = {
      {std::nullopt, {{"LANGUAGE", "de:fr"}, {"LANG", "en_US.UTF-8"}}, L::kDe},
      {std::nullopt, {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, L::kEn},
      {std::nullopt, {{"LANG", "zh_TW.UTF-8"}}, L::kZhHant},
      {std::nullopt, {{"LANGUAGE", "cmn:xx"}, {"LANG", "cmn_CN"}}, L::kEn},
      {std::nullopt, {{"LANGUAGE", "tlh::ru"}}, L::kRu},
      {std::nullopt, {}, L::kEn},
      {"fr", {{"LANG", "de_DE.UTF-8"}}, L::kFr},
      {"zh-Hant", {{"LANG", "de_DE.UTF-8"}}, L::kZhHant},
      {"klingon", {{"LANG", "de_DE.UTF-8"}}, L::kDe},
      {"", {{"LANG", "ko_KR.UTF-8"}}, L::kKo},
  };
  // Candidates that do not parse are passed over: "tlh::ru" skips an unknown tag and an empty one
  // and ends at Russian. A selection that does not parse, such as "klingon", is ignored in the
  // same way but stays stored.
  for (const auto& c : cases) {
    FakeLanguageMemory memory;
    memory.selection = c.selection;
    language_init_from_system(memory, fixed_environment(c.env));
    EXPECT_EQ(active_language_get(memory), c.expected) << c.selection.value_or("(no selection)");
    EXPECT_EQ(memory.selection, c.selection) << "the start-up choice stores no selection";
    EXPECT_EQ(memory.repaints, 1);
  }
}

TEST(ActiveLanguage, ReadsNoneUnlessALanguageByteIsStored) {
  FakeLanguageMemory memory;
  EXPECT_EQ(active_language_get(memory), L::kNone);
  // Languages use the bytes 0 to 9, so 10 is the first value that must read as none.
  memory.active = 10;
  EXPECT_EQ(active_language_get(memory), L::kNone);
  memory.active = 200;
  EXPECT_EQ(active_language_get(memory), L::kNone);
  active_language_set(memory, L::kJa);
  EXPECT_EQ(active_language_get(memory), L::kJa);
  EXPECT_EQ(memory.repaints, 1);
}

TEST(LanguageSelection, StoresCodeAndActiveLanguageInOneWrite) {
  FakeLanguageMemory memory;
  EXPECT_EQ(language_selection_get(memory), std::nullopt);
  language_selection_set(memory, L::kZhHant);
  EXPECT_EQ(language_selection_get(memory), "zh-Hant");
  EXPECT_EQ(active_language_get(memory), L::kZhHant);
  // One write for both values means that no reader can find a new code beside an old active
  // language.
  EXPECT_EQ(memory.writes, 1);
  EXPECT_EQ(memory.repaints, 1);
  // The stored code is what a later start reads back.
  FakeLanguageMemory next_run;
  // Only the selection is carried over, as after a restart. The environment asks for Russian, so
  // getting traditional Chinese shows that the selection won.
  next_run.selection = memory.selection;
  language_init_from_system(next_run, fixed_environment({{"LANG", "ru_RU"}}));
  EXPECT_EQ(active_language_get(next_run), L::kZhHant);
}

TEST(LanguageCodes, RoundTripThroughTheParserAndOnlyChineseIsChinese) {
  for (std::uint8_t value = 0; value <= 10; ++value) {
    const auto language = static_cast<L>(value);
    FakeLanguageMemory memory;
    memory.active = value;
    // Bytes 1 and 2 are the simplified and traditional variants.
    EXPECT_EQ(ui_language_is_chinese(memory), value == 1 || value == 2) << int(value);
    if (value < 10) {
      EXPECT_EQ(parse_locale_language(language_code(language)), language);
    } else {
      // The value past the last language still yields a usable code, that of the English fallback.
      EXPECT_EQ(language_code(language), "en");
    }
  }
}

TEST(DialogTextsForLanguage, FollowsTheActiveLanguageAndDefaultsToEnglish) {
  FakeLanguageMemory memory;
  // Compares addresses: the function must return the compiled block itself and not a copy, and
  // with nothing stored that is the English one.
  EXPECT_EQ(&dialog_texts_for_language(memory), &dialog_texts(L::kEn));
  EXPECT_EQ(dialog_texts_for_language(memory)[1], "Cancel");
  memory.active = static_cast<std::uint8_t>(L::kRu);
  EXPECT_EQ(&dialog_texts_for_language(memory), &dialog_texts(L::kRu));
}

}  // namespace
}  // namespace orvix_kit::i18n

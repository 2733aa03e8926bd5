// Data checks over the compiled kit tables: the English catalog and dialog
// block against the files in tests/data/, the given translations byte for
// byte, and every other language for complete, well-formed translations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/i18n/utf8.hpp"

namespace orvix_kit::i18n {
namespace {

using L = CatalogLanguage;

// Tab-separated lines of a data file.
std::vector<std::vector<std::string>> read_rows(const std::string& name) {
  std::ifstream in(std::string(RK_TEST_DATA_DIR) + "/" + name);
  // A non-fatal check, because the fatal ASSERT macros only work in functions returning void. A
  // file that cannot be opened yields no rows, and the callers' row counts then fail too.
  EXPECT_TRUE(in) << name;
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Each pass cuts one field ending at a tab. Empty fields are kept, so "a\t\tb" gives three
    // fields and the column numbers stay right.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;) {
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    // The rest after the last tab is always a field, so even an empty line gives one row with one
    // empty field, which the column checks then reject.
    fields.push_back(line.substr(start));
    rows.push_back(std::move(fields));
  }
  return rows;
}

// The order matters: it must be the order of kit_catalog_tables(), which is compared with this
// list position by position. English is left out because it is the source the others are checked
// against.
constexpr L kTranslated[] = {L::kZhCn, L::kZhHant, L::kJa, L::kKo, L::kDe, L::kFr, L::kEs, L::kPt, L::kRu};

// Every text of a language: the catalog in key order, then the used dialog
// slots in index order.
std::vector<std::string_view> all_texts(L language) {
  std::vector<std::string_view> texts;
  // The views point into the compiled tables, so they stay valid after this function returns.
  for_each_kit_text(language, [&](std::string_view text) { texts.push_back(text); });
  return texts;
}

// Returns the placeholders of a text as a sorted list with repeats kept. A translation may
// therefore reorder them, but dropping one, adding one or using one twice makes the lists differ.
std::vector<std::string> placeholders(std::string_view text) {
  static const std::regex kPlaceholder(R"(\{[A-Za-z_][A-Za-z0-9_]*\})");
  std::vector<std::string> names;
  // The regex iterators refer to this string while the loop runs, so it needs a copy that outlives
  // them.
  const std::string owned(text);
  for (auto it = std::sregex_iterator(owned.begin(), owned.end(), kPlaceholder); it != std::sregex_iterator(); ++it) {
    names.push_back(it->str());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Joins the payload bits of the UTF-8 scalar at pos into its code point. For example, the bytes D0
// B9 give (0x10 << 6) | 0x39 = 0x439, a Cyrillic letter. Any other length gives U+FFFD, which lies
// in none of the script ranges below.
char32_t decode(std::string_view text, std::size_t pos) {
  const auto b = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(text[pos + i])); };
  switch (utf8_scalar_length(text, pos)) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default: return 0xFFFD;
  }
}

// One matching scalar is enough, so a text that mixes in Latin key names or a product name still
// counts as written in the script.
template <class InScript>
bool has_script(std::string_view text, InScript in_script) {
  for (std::size_t pos = 0; pos < text.size(); pos = utf8_next(text, pos)) {
    if (in_script(decode(text, pos))) return true;
  }
  return false;
}

// Covers Han ideographs, their extension A and compatibility block, and both kana. It serves
// Chinese and Japanese alike, so it cannot tell these languages from each other.
bool is_han_or_kana(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x3040 && c <= 0x30FF);
}
// Precomposed syllables first, then the two blocks of single letters (jamo).
bool is_hangul(char32_t c) {
  return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}
bool is_cyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }

TEST(KitTables, EnglishTablesEqualTheDataFiles) {
  const auto catalog = read_rows("kit_catalog_en.tsv");
  const auto english = kit_catalog_english();
  // Fatal, because the loop below indexes the compiled table with the file's row numbers.
  ASSERT_EQ(catalog.size(), kKitCatalogKeyCount);
  ASSERT_EQ(english.size(), kKitCatalogKeyCount);
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    ASSERT_EQ(catalog[i].size(), 2u);
    EXPECT_EQ(english[i].key, catalog[i][0]) << i;
    EXPECT_EQ(english[i].text, catalog[i][1]) << catalog[i][0];
  }
  // Marks the slots that the file names, so that the loop further down can require every other
  // slot to be empty. Text added to a slot without a row in the file fails there.
  std::array<bool, kDialogTextCount> listed{};
  const auto dialog = read_rows("dialog_texts_en.tsv");
  EXPECT_EQ(dialog.size(), 67u);
  for (const auto& row : dialog) {
    ASSERT_EQ(row.size(), 2u);
    const std::size_t index = std::stoul(row[0]);
    // Must stop the test here, since the index comes from the file and is used on both arrays
    // next.
    ASSERT_LT(index, kDialogTextCount);
    EXPECT_EQ(dialog_texts(L::kEn)[index], row[1]) << index;
    listed[index] = true;
  }
  for (std::size_t index = 0; index < kDialogTextCount; ++index) {
    if (!listed[index]) {
      EXPECT_EQ(dialog_texts(L::kEn)[index], "") << index;
    }
  }
  // Slots 18 and 24 are unused in every language; the tests below skip them by these same numbers.
  EXPECT_TRUE(dialog_texts(L::kEn)[18].empty());
  EXPECT_TRUE(dialog_texts(L::kEn)[24].empty());
}

TEST(KitTables, GivenTranslationsAreKeptByteForByte) {
  const auto given = read_rows("given_translations.tsv");
  EXPECT_EQ(given.size(), 18u);
  // The columns are key, language code and text.
  for (const auto& row : given) {
    ASSERT_EQ(row.size(), 3u);
    const L language = parse_locale_language(row[1]);
    // The code must survive a round trip through the parser. A misspelt one would otherwise be
    // looked up in the wrong language, and the failure would point at the text and not at the
    // code.
    ASSERT_EQ(language_code(language), row[1]);
    EXPECT_EQ(kit_catalog_lookup(language, row[0]), row[2]) << row[1] << " " << row[0];
  }
}

TEST(KitTables, EveryLanguageHoldsTheEnglishKeysInOrder) {
  const auto tables = kit_catalog_tables();
  ASSERT_EQ(tables.size(), std::size(kTranslated));
  const auto english = kit_catalog_english();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const L language = tables[t].language;
    EXPECT_EQ(language, kTranslated[t]);
    // Equal sizes and equal key order are what let the other tests pair entry i of a translation
    // with entry i of English.
    ASSERT_EQ(tables[t].entries.size(), english.size()) << language_code(language);
    for (std::size_t i = 0; i < english.size(); ++i) {
      EXPECT_EQ(tables[t].entries[i].key, english[i].key) << language_code(language);
    }
  }
}

// Each translated text: non-empty, valid UTF-8, the English placeholders,
// "…" where English has it; dialog slots 18 and 24 empty.
TEST(KitTables, TranslationsAreCompleteAndKeepPlaceholders) {
  const auto english = kit_catalog_english();
  const DialogTexts& english_dialog = dialog_texts(L::kEn);
  for (L language : kTranslated) {
    const std::string code(language_code(language));
    // Runs all checks on one text against its English source; `where` only names the entry in
    // failure messages.
    const auto check = [&](std::string_view text, std::string_view source, const std::string& where) {
      EXPECT_FALSE(text.empty()) << code << " " << where;
      EXPECT_TRUE(is_valid_utf8(text)) << code << " " << where;
      EXPECT_EQ(placeholders(text), placeholders(source)) << code << " " << where;
      // Checked in one direction only: a translation may have an ellipsis where English has none.
      if (source.find(kEllipsis) != std::string_view::npos) {
        EXPECT_NE(text.find(kEllipsis), std::string_view::npos) << code << " " << where;
      }
      // Three ASCII dots are refused everywhere, whether or not English has an ellipsis.
      EXPECT_EQ(text.find("..."), std::string_view::npos) << code << " " << where;
    };
    const auto entries = kit_catalog_entries(language);
    // Bounded by both sizes, so a short table does not cause a read past its end here; the size
    // mismatch is reported by the key order test.
    for (std::size_t i = 0; i < english.size() && i < entries.size(); ++i) {
      check(entries[i].text, english[i].text, std::string(english[i].key));
    }
    const DialogTexts& dialog = dialog_texts(language);
    for (std::size_t index = 0; index < kDialogTextCount; ++index) {
      if (index == 18 || index == 24) {
        EXPECT_TRUE(dialog[index].empty()) << code << " dialog." << index;
      } else {
        check(dialog[index], english_dialog[index], "dialog." + std::to_string(index));
      }
    }
  }
}

TEST(KitTables, FewTextsEqualEnglishAndChineseVariantsDiffer) {
  const auto english = kit_catalog_english();
  const DialogTexts& english_dialog = dialog_texts(L::kEn);
  for (L language : kTranslated) {
    const auto entries = kit_catalog_entries(language);
    int catalog_equal = 0;
    for (std::size_t i = 0; i < english.size() && i < entries.size(); ++i) {
      // The comparison adds 0 or 1, so this counts texts left identical to English.
      catalog_equal += entries[i].text == english[i].text;
    }
    int dialog_equal = 0;
    for (std::size_t index = 0; index < kDialogTextCount; ++index) {
      if (index != 18 && index != 24) {
        dialog_equal += dialog_texts(language)[index] == english_dialog[index];
      }
    }
    // A few texts may rightly be the same in both languages. The limits catch a block of English
    // pasted in untranslated, and may need raising when such shared words are added.
    EXPECT_LE(catalog_equal, 12) << language_code(language);
    EXPECT_LE(dialog_equal, 7) << language_code(language);
  }
  const auto simplified = all_texts(L::kZhCn);
  const auto traditional = all_texts(L::kZhHant);
  ASSERT_EQ(simplified.size(), traditional.size());
  std::size_t same = 0;
  for (std::size_t i = 0; i < simplified.size(); ++i) same += simplified[i] == traditional[i];
  // At most half of the texts may be the same in both Chinese variants: with 100 texts, 50 pass
  // and 51 fail. This catches one table being copied into the other.
  EXPECT_LE(same * 2, traditional.size());
}

TEST(KitTables, TextsAreWrittenInTheLanguagesScript) {
  const struct {
    L language;
    bool (*in_script)(char32_t);
  } cases[] = {{L::kZhCn, is_han_or_kana},
               {L::kZhHant, is_han_or_kana},
               {L::kJa, is_han_or_kana},
               {L::kKo, is_hangul},
               {L::kRu, is_cyrillic}};
  for (const auto& c : cases) {
    const auto texts = all_texts(c.language);
    std::size_t in_script = 0;
    for (std::string_view text : texts) in_script += has_script(text, c.in_script);
    // At least nine in ten texts must contain the script, written with integers to avoid rounding:
    // with 100 texts, 90 give 900 >= 900 and pass. The rest leaves room for names and other
    // Latin-only texts.
    EXPECT_GE(in_script * 10, texts.size() * 9) << language_code(c.language);
  }
}

// One word per term across catalog and dialog block, the language's own
// quotation marks around the quoted placeholders, and keys named as the
// language's keyboards label them.
TEST(KitTables, TermsQuotesAndKeyNamesAreConsistent) {
  const struct {
    const char* key;
    std::size_t dialog_index;
  } same_term[] = {{"window.close", 0}, {"action.cancel", 1},      {"action.save", 3},  {"action.copy", 5},
                   {"action.retry", 7}, {"search.placeholder", 9}, {"about.title", 14}, {"action.reset", 62}};
  // The French marks include their no-break spaces, so an ordinary space inside the quotes fails
  // the test.
  const struct {
    L language;
    const char* open_quote;
    const char* close_quote;
    const char* ctrl;
    const char* shift;
  } styles[] = {
      {L::kZhCn, "“", "”", "Ctrl", "Shift"},  {L::kZhHant, "「", "」", "Ctrl", "Shift"},
      {L::kJa, "「", "」", "Ctrl", "Shift"},  {L::kKo, "“", "”", "Ctrl", "Shift"},
      {L::kDe, "„", "“", "Strg", "Umschalt"}, {L::kFr, "«\u00A0", "\u00A0»", "Ctrl", "Maj"},
      {L::kEs, "«", "»", "Ctrl", "Mayús"},    {L::kPt, "“", "”", "Ctrl", "Shift"},
      {L::kRu, "«", "»", "Ctrl", "Shift"},
  };
  const auto english = kit_catalog_english();
  for (const auto& s : styles) {
    const std::string code(language_code(s.language));
    const DialogTexts& dialog = dialog_texts(s.language);
    for (const auto& pair : same_term) {
      // The catalog and the dialog block store these terms separately, so changing a word in one
      // means changing it in the other.
      EXPECT_EQ(kit_catalog_lookup(s.language, pair.key), dialog[pair.dialog_index]) << code << " " << pair.key;
    }
    // Slots 39 and 64 repeat the text of slot 8 and have to be edited together with it.
    EXPECT_EQ(dialog[39], dialog[8]) << code;
    EXPECT_EQ(dialog[64], dialog[8]) << code;
    for (std::size_t index : {28u, 47u, 65u}) {
      const std::string_view text = dialog[index];
      const std::size_t open = text.find(s.open_quote);
      EXPECT_NE(open, std::string_view::npos) << code << " dialog." << index;
      // The search starts behind the opening mark's first byte, so the closing mark must come
      // later in the text. If no opening mark was found, npos + 1 wraps to 0 and the whole text is
      // searched.
      EXPECT_NE(text.find(s.close_quote, open + 1), std::string_view::npos) << code << " dialog." << index;
    }
    const auto entries = kit_catalog_entries(s.language);
    // The name of the space bar is itself a catalog text, so its translation decides what the
    // other entries must contain.
    const std::string_view space = kit_catalog_lookup(s.language, "keyboard.space");
    for (std::size_t i = 0; i < english.size() && i < entries.size(); ++i) {
      const std::string_view source = english[i].text;
      const std::string_view text = entries[i].text;
      // Requires the language's key name only where the English text names that key. Both searches
      // are case-sensitive substring matches: an English "Ctrl" demands "Strg" somewhere in the
      // German text, at any position.
      const auto expect_key = [&](std::string_view english_name, std::string_view name) {
        if (source.find(english_name) != std::string_view::npos) {
          EXPECT_NE(text.find(name), std::string_view::npos)
              << code << " " << english[i].key << " names " << english_name;
        }
      };
      expect_key("Ctrl", s.ctrl);
      expect_key("Shift", s.shift);
      expect_key("Alt", "Alt");
      // The parentheses limit this to texts that name the key; the translation needs the word but
      // not the parentheses.
      expect_key("(Space)", space);
    }
  }
}

}  // namespace
}  // namespace orvix_kit::i18n

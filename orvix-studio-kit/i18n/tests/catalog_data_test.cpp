// Checks over the ten compiled tables: keys, order, placeholders, the given
// translations, texts kept in English, scripts and the two Chinese scripts.

#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "orvix-studio-kit/i18n/tests/table_file.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

namespace orvix_studio_kit::i18n {
namespace {

namespace catalogue = engine::domain::catalogue;

// Ceiling for each language on entries whose text equals the key, counting given and listed ones
// alike.
constexpr std::size_t kMaxKeptEnglish = 114;

// The placeholder names an English key may use. A template with a new name fails the English key
// test until the name is added here.
const std::set<std::string> kPlaceholders = {"value", "summary", "effect", "count", "active", "total",
                                             "time",  "tap",     "rate",   "name",  "label",  "delay"};

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  int32_t at = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (at < length) {
    UChar32 c = 0;
    // U8_NEXT moves `at` past the sequence it reads. Malformed bytes give a negative value, which
    // the cast turns into a very large code point, so they are kept in the result and not dropped.
    U8_NEXT(text.data(), at, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

// Placeholder names of a template in order of appearance, with "{{" and "}}"
// counted as escapes.
struct Placeholders {
  std::vector<std::string> names;
  int open_escapes = 0;
  int close_escapes = 0;
  bool operator==(const Placeholders&) const = default;
};

// "{active} of {total} active" gives the names active and total and no escapes; "{{x}}" gives one
// opening and one closing escape and no name.
Placeholders placeholders_of(std::string_view text) {
  Placeholders out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with("{{")) {
      ++out.open_escapes;
      // Steps over the second brace so that a pair counts once. In "{{{name}" the third brace then
      // starts a placeholder.
      ++i;
    } else if (text.substr(i).starts_with("}}")) {
      ++out.close_escapes;
      ++i;
    } else if (text[i] == '{') {
      const auto close = text.find('}', i);
      // An opening brace without a closing one ends the scan; the names and escapes found so far
      // are kept.
      if (close == std::string_view::npos) break;
      out.names.emplace_back(text.substr(i + 1, close - i - 1));
      i = close;
    }
  }
  // Sorting lets a translation put {total} before {active} and still compare equal. Repeated names
  // stay in the list, so dropping one of two is noticed.
  std::sort(out.names.begin(), out.names.end());
  return out;
}

// Maps each English key in the language's list to the reason it stays in English.
std::map<std::string, std::string> kept_english(CatalogLanguage language) {
  std::map<std::string, std::string> kept;
  const auto code = std::string(language_code(language));
  for (const auto& record : testing::read_records("kept_english/" + code + ".tsv")) {
    EXPECT_EQ(record.size(), 2u) << code;
    // A malformed record has already failed the test; skipping it avoids reading fields that are
    // not there and lets the remaining records be checked.
    if (record.size() != 2) continue;
    EXPECT_TRUE(kept.emplace(record[0], record[1]).second) << code << " lists \"" << record[0] << "\" twice";
    // A reason is one word.
    EXPECT_TRUE(!record[1].empty() && record[1].find(' ') == std::string::npos)
        << code << " \"" << record[0] << "\": " << record[1];
  }
  return kept;
}

// (language code, key) → text, as the given translations file holds them.
std::map<std::pair<std::string, std::string>, std::string> given() {
  std::map<std::pair<std::string, std::string>, std::string> out;
  for (const auto& record : testing::read_records("given_translations.tsv")) {
    EXPECT_EQ(record.size(), 3u);
    // A repeated language and key pair overwrites the earlier text and adds nothing to the size,
    // so the expected total of 130 also catches duplicates.
    if (record.size() == 3) out[{record[0], record[1]}] = record[2];
  }
  return out;
}

TEST(CatalogData, english_keys_are_unique_and_their_own_texts) {
  std::set<std::string_view> seen;
  for (const auto& entry : product_english_table()) {
    EXPECT_EQ(entry.key, entry.text);
    EXPECT_TRUE(seen.insert(entry.key).second) << "twice: " << entry.key;
    for (const auto& name : placeholders_of(entry.key).names) {
      EXPECT_TRUE(kPlaceholders.contains(name)) << "placeholder {" << name << "} in \"" << entry.key << "\"";
    }
  }
}

// Ties the module catalogue to the text tables: a name, description, control label or option added
// there must also become an English key.
TEST(CatalogData, every_module_catalogue_text_is_a_key) {
  std::set<std::string_view> keys;
  for (const auto& entry : product_english_table()) keys.insert(entry.key);
  std::set<std::string_view> texts;
  for (const auto& module : catalogue::module_catalogue()) {
    texts.insert(module.display_name);
    texts.insert(module.description);
    for (const auto& control : module.controls) {
      texts.insert(control.label);
      // A control without a choice yields null here and contributes just its label.
      if (const auto* choice = control.choice()) {
        texts.insert(choice->options.begin(), choice->options.end());
      }
    }
  }
  // The set merges texts shared by several modules or controls, so this counts distinct texts. It
  // has to change when the module catalogue gains or loses one.
  EXPECT_EQ(texts.size(), 181u);
  for (auto text : texts) EXPECT_TRUE(keys.contains(text)) << text;
}

// Guards the rule the positional lookup rests on: one position means the same key in each table. A
// mismatch would send that entry to the slower linear search.
TEST(CatalogData, every_language_has_the_english_keys_in_english_order) {
  const auto english = product_english_table();
  ASSERT_EQ(product_language_tables().size(), kTranslatedLanguageCount);
  for (std::size_t i = 0; i < kTranslatedLanguageCount; ++i) {
    const auto& table = product_language_tables()[i];
    // The first table must be language 1 and the ninth language 9, since product_table finds a
    // table by this offset.
    EXPECT_EQ(static_cast<std::size_t>(table.language), i + 1);
    // Must stop the test on a difference, because the loop below indexes both tables with the same
    // position.
    ASSERT_EQ(table.entries.size(), english.size()) << language_code(table.language);
    for (std::size_t e = 0; e < english.size(); ++e) {
      ASSERT_EQ(table.entries[e].key, english[e].key) << language_code(table.language) << " entry " << e + 1;
    }
  }
}

TEST(CatalogData, translations_keep_the_placeholders) {
  for (const auto& table : product_language_tables()) {
    for (const auto& entry : table.entries) {
      // Compares the names regardless of order, and the number of each kind of escaped brace.
      EXPECT_EQ(placeholders_of(entry.text), placeholders_of(entry.key))
          << language_code(table.language) << " \"" << entry.key << "\" → \"" << entry.text << "\"";
      // An empty translation would be returned as a found text, with no fall-back to English.
      EXPECT_FALSE(entry.text.empty());
    }
  }
}

TEST(CatalogData, given_translations_match_byte_for_byte) {
  const auto translations = given();
  EXPECT_EQ(translations.size(), 130u);
  for (const auto& [where, text] : translations) {
    const auto language = catalog_language_from_code(where.first);
    ASSERT_TRUE(language.has_value()) << where.first;
    const auto table = product_table(*language);
    // Searches the table directly, because a catalog lookup would fall back to English and blur a
    // missing key with a wrong translation.
    const auto entry =
        std::find_if(table.begin(), table.end(), [&](const CatalogEntry& e) { return e.key == where.second; });
    ASSERT_NE(entry, table.end()) << where.first << " " << where.second;
    EXPECT_EQ(entry->text, text) << where.first << " \"" << where.second << "\"";
  }
}

// An entry left in English is either given that way or listed, with its
// reason, as kept English for that language; and a list names only entries
// that are kept English.
TEST(CatalogData, texts_equal_to_english_are_given_or_listed) {
  const auto translations = given();
  for (const auto& table : product_language_tables()) {
    const auto code = std::string(language_code(table.language));
    const auto kept = kept_english(table.language);
    std::size_t equal = 0;
    std::set<std::string> keys;
    for (const auto& entry : table.entries) {
      keys.emplace(entry.key);
      const bool is_given = translations.contains({code, std::string(entry.key)});
      const bool is_kept = kept.contains(std::string(entry.key));
      if (entry.text == entry.key) {
        ++equal;
        EXPECT_TRUE(is_given || is_kept) << code << " leaves \"" << entry.key << "\" in English";
      } else {
        // A listed entry that has since been translated fails here, so the list has to shrink
        // along with the work.
        EXPECT_FALSE(is_kept) << code << " lists \"" << entry.key << "\" but translates it";
      }
      // One source must account for an entry: a given translation needs no line in the
      // kept-English list.
      EXPECT_FALSE(is_given && is_kept) << code << " " << entry.key;
    }
    // Catches list lines left behind after their English key was renamed or removed.
    for (const auto& [key, reason] : kept) {
      EXPECT_TRUE(keys.contains(key)) << code << " lists unknown \"" << key << "\"";
    }
    EXPECT_LE(equal, kMaxKeptEnglish) << code;
  }
}

// One character of the expected script is enough, so a translation may still contain Latin units
// or names. Japanese accepts kana or Han. An empty text fails for any language.
bool has_script(std::string_view text, CatalogLanguage language) {
  for (const auto c : code_points(text)) {
    // Reset for each character, because ICU calls return early when handed a status that already
    // holds an error.
    UErrorCode status = U_ZERO_ERROR;
    const auto script = uscript_getScript(static_cast<UChar32>(c), &status);
    switch (language) {
      case CatalogLanguage::kRu:
        if (script == USCRIPT_CYRILLIC) return true;
        break;
      case CatalogLanguage::kKo:
        if (script == USCRIPT_HANGUL) return true;
        break;
      case CatalogLanguage::kJa:
        if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA || script == USCRIPT_HAN) {
          return true;
        }
        break;
      case CatalogLanguage::kZhCn:
      case CatalogLanguage::kZhHant:
        if (script == USCRIPT_HAN) return true;
        break;
      // For the Latin-script languages the script cannot tell a translation from English, so any
      // character passes.
      default: return true;
    }
  }
  return false;
}

TEST(CatalogData, translated_entries_are_written_in_their_script) {
  const auto translations = given();
  for (const auto& table : product_language_tables()) {
    const auto code = std::string(language_code(table.language));
    const auto kept = kept_english(table.language);
    for (const auto& entry : table.entries) {
      const std::string key(entry.key);
      // Listed and given entries are exempt, since they may rightly hold no character of the
      // language's script.
      if (kept.contains(key) || translations.contains({code, key})) continue;
      EXPECT_TRUE(has_script(entry.text, table.language))
          << code << " \"" << entry.key << "\" → \"" << entry.text << "\"";
    }
  }
}

// Characters ICU's transliterator changes although they are right in the
// script at hand (listed in the data file with the reason).
std::set<char32_t> shared_characters(const std::string& name) {
  std::set<char32_t> out;
  for (const auto& record : testing::read_records(name)) {
    // Just the first field is read as the character. `at` throws on an empty record, which ends
    // the test with a failure.
    const auto points = code_points(record.at(0));
    EXPECT_EQ(points.size(), 1u) << record.at(0);
    if (!points.empty()) out.insert(points.front());
  }
  return out;
}

// Every character of every entry of the table that `transform` leaves alone,
// apart from the listed ones.
void expect_script_kept(CatalogLanguage language, const char* transform, const std::string& exceptions_file) {
  UErrorCode status = U_ZERO_ERROR;
  // createInstance hands over ownership, so the unique_ptr frees the transliterator on each way
  // out, including the failed assertion below.
  std::unique_ptr<icu::Transliterator> transliterator(
      icu::Transliterator::createInstance(transform, UTRANS_FORWARD, status));
  ASSERT_TRUE(U_SUCCESS(status)) << transform << ": " << u_errorName(status);
  const auto exceptions = shared_characters(exceptions_file);
  std::set<char32_t> checked;
  for (const auto& entry : product_table(language)) {
    for (const auto c : code_points(entry.text)) {
      // Characters below 0x2e80, Latin letters and digits among them, are passed over. Inserting
      // into `checked` tests each remaining character once, so a failure message quotes the first
      // entry that contains it.
      if (c < 0x2e80 || !checked.insert(c).second || exceptions.contains(c)) {
        continue;
      }
      icu::UnicodeString one(static_cast<UChar32>(c));
      // transliterate changes its argument in place, so the original is kept apart for the
      // comparison.
      icu::UnicodeString changed(one);
      transliterator->transliterate(changed);
      std::string was;
      std::string now;
      one.toUTF8String(was);
      changed.toUTF8String(now);
      EXPECT_EQ(now, was) << language_code(language) << " \"" << entry.text << "\" has " << was << ", " << transform
                          << " gives " << now;
    }
  }
}

// Converting towards Traditional should leave Traditional text alone. A stray simplified 门 would
// come out as 門 and fail, unless the exceptions file lists it.
TEST(CatalogData, traditional_chinese_has_no_simplified_characters) {
  expect_script_kept(CatalogLanguage::kZhHant, "Simplified-Traditional", "han_kept_by_simplified_to_traditional.tsv");
}

// The mirror check: converting towards Simplified would turn a stray 門 into 门 and so expose it.
TEST(CatalogData, simplified_chinese_has_no_traditional_characters) {
  expect_script_kept(CatalogLanguage::kZhCn, "Traditional-Simplified", "han_kept_by_traditional_to_simplified.tsv");
}

}  // namespace
}  // namespace orvix_studio_kit::i18n

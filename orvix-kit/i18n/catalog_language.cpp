#include "orvix-kit/i18n/catalog_language.hpp"

#include <array>
#include <cstdlib>

#include "base/number_text.hpp"
#include "orvix-kit/i18n/utf8.hpp"

namespace orvix_kit::i18n {
namespace {

constexpr std::array<std::string_view, kCatalogLanguageCount> kCodes = {"en", "zh-CN", "zh-Hant", "ja", "ko",
                                                                        "de", "fr",    "es",      "pt", "ru"};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The text before the first "." or "@".
std::string_view before_codeset(std::string_view text) { return text.substr(0, text.find_first_of(".@")); }

CatalogLanguage parse_chinese_rest(const std::vector<std::string_view>& tags, std::size_t next) {
  // Up to three extended-language subtags (three letters) may follow "zh".
  for (int skipped = 0; skipped < 3 && next < tags.size(); ++skipped) {
    const std::string_view tag = tags[next];
    if (tag.size() != 3 || !is_ascii_letter(tag[0]) || !is_ascii_letter(tag[1]) || !is_ascii_letter(tag[2])) {
      break;
    }
    ++next;
  }
  if (next == tags.size()) return CatalogLanguage::kZhCn;
  const std::string_view tag = tags[next];
  if (tag.size() == 4) {
    if (tag == "hant") return CatalogLanguage::kZhHant;
    if (tag == "hans") return CatalogLanguage::kZhCn;
    for (char c : tag) {
      if (is_ascii_digit(c)) return CatalogLanguage::kZhCn;
    }
    return CatalogLanguage::kNone;  // a script other than Han
  }
  if (tag == "tw" || tag == "hk" || tag == "mo") return CatalogLanguage::kZhHant;
  return CatalogLanguage::kZhCn;
}

}  // namespace

std::string_view language_code(CatalogLanguage language) {
  const auto index = static_cast<std::size_t>(language);
  return index < kCodes.size() ? kCodes[index] : kCodes[0];
}

std::optional<CatalogLanguage> language_from_byte(std::uint8_t value) {
  if (value >= kCatalogLanguageCount) return std::nullopt;
  return static_cast<CatalogLanguage>(value);
}

CatalogLanguage active_language_get(LanguageMemory& memory) {
  const std::optional<std::uint8_t> stored = memory.load_active();
  if (!stored) return CatalogLanguage::kNone;
  return language_from_byte(*stored).value_or(CatalogLanguage::kNone);
}

void active_language_set(LanguageMemory& memory, CatalogLanguage language) {
  memory.store_active(static_cast<std::uint8_t>(language));
  memory.request_repaint();
}

std::optional<std::string> language_selection_get(LanguageMemory& memory) { return memory.load_selection(); }

void language_selection_set(LanguageMemory& memory, CatalogLanguage language) {
  memory.store_selection_and_active(language_code(language), static_cast<std::uint8_t>(language));
  memory.request_repaint();
}

bool ui_language_is_chinese(LanguageMemory& memory) {
  return language_code(active_language_get(memory)).starts_with("zh");
}

CatalogLanguage parse_locale_language(std::string_view locale) {
  const std::string_view trimmed = base::trim_ascii(before_codeset(base::trim_ascii(locale)));
  if (base::equals_ignoring_ascii_case(trimmed, "c") || base::equals_ignoring_ascii_case(trimmed, "posix")) {
    return CatalogLanguage::kEn;
  }
  std::string tag_text(trimmed);
  for (char& c : tag_text) {
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::vector<std::string_view> tags;
  std::string_view rest = tag_text;
  while (true) {
    const std::size_t dash = rest.find('-');
    tags.push_back(rest.substr(0, dash));
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  for (std::string_view tag : tags) {
    if (tag.empty() || tag.size() > 8) return CatalogLanguage::kNone;
    for (char c : tag) {
      if (!is_ascii_letter(c) && !is_ascii_digit(c)) {
        return CatalogLanguage::kNone;
      }
    }
  }
  const std::string_view primary = tags[0];
  if (primary.size() != 2) return CatalogLanguage::kNone;
  if (primary == "zh") return parse_chinese_rest(tags, 1);
  constexpr std::array<std::pair<std::string_view, CatalogLanguage>, 8> kPrimary = {{{"en", CatalogLanguage::kEn},
                                                                                     {"ja", CatalogLanguage::kJa},
                                                                                     {"ko", CatalogLanguage::kKo},
                                                                                     {"de", CatalogLanguage::kDe},
                                                                                     {"fr", CatalogLanguage::kFr},
                                                                                     {"es", CatalogLanguage::kEs},
                                                                                     {"pt", CatalogLanguage::kPt},
                                                                                     {"ru", CatalogLanguage::kRu}}};
  for (const auto& [code, language] : kPrimary) {
    if (primary == code) return language;
  }
  return CatalogLanguage::kNone;
}

EnvironmentReader process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::vector<std::string> system_language_list(const EnvironmentReader& environment) {
  std::vector<std::string> list;
  const auto append = [&list](std::string_view locale) {
    std::string entry(before_codeset(locale));
    for (char& c : entry) {
      if (c == '_') c = '-';
    }
    for (const std::string& existing : list) {
      if (existing == entry) return;
    }
    list.push_back(std::move(entry));
  };
  // A value that is not valid UTF-8 counts as unset, like an empty one.
  const auto read = [&environment](std::string_view name) {
    std::optional<std::string> value = environment(name);
    if (value && (value->empty() || !is_valid_utf8(*value))) value.reset();
    return value;
  };
  if (const std::optional<std::string> languages = read("LANGUAGE")) {
    std::string_view rest = *languages;
    while (true) {
      const std::size_t colon = rest.find(':');
      append(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const std::optional<std::string> value = read(name)) append(*value);
  }
  return list;
}

CatalogLanguage first_supported_locale_language(const std::vector<std::string>& locales) {
  for (const std::string& locale : locales) {
    const CatalogLanguage language = parse_locale_language(locale);
    if (language != CatalogLanguage::kNone) return language;
  }
  return CatalogLanguage::kNone;
}

void language_init_from_system(LanguageMemory& memory, const EnvironmentReader& environment) {
  CatalogLanguage language = CatalogLanguage::kNone;
  if (const std::optional<std::string> selection = language_selection_get(memory)) {
    language = parse_locale_language(*selection);
  }
  if (language == CatalogLanguage::kNone) {
    language = first_supported_locale_language(system_language_list(environment));
  }
  if (language == CatalogLanguage::kNone) language = CatalogLanguage::kEn;
  active_language_set(memory, language);
}

}  // namespace orvix_kit::i18n

// kit-probe's text commands:
//
//   kit-probe language [--memory-file F] [--select CODE]
//   kit-probe format --lang L --decimals N [--plus] [--unit U] V
//   kit-probe template T [name=value]...
//   kit-probe percent --lang L N
//   kit-probe lookup --lang L KEY
//   kit-probe catalog
//   kit-probe glyphs
//
// Languages are given by their codes ("en", "zh-CN", "de" ...) or by a
// locale tag the kit recognises ("de_DE").
#include "tools/kit-probe/text_commands.hpp"

#include <imgui.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/i18n/numeric.hpp"
#include "orvix-kit/i18n/utf8.hpp"
#include "orvix-kit/runtime/kit_state.hpp"
#include "orvix-kit/runtime/language_memory.hpp"

namespace kit_probe {
namespace {

namespace i18n = orvix_kit::i18n;
namespace rt = orvix_kit::runtime;
namespace fonts = orvix_kit::fonts;
using i18n::CatalogLanguage;
using Args = std::vector<std::string_view>;

int usage() {
  std::fputs(
      "Usage: kit-probe language [--memory-file F] [--select CODE]\n"
      "       kit-probe format --lang L --decimals N [--plus] [--unit U] V\n"
      "       kit-probe template T [name=value]...\n"
      "       kit-probe percent --lang L N\n"
      "       kit-probe lookup --lang L KEY\n"
      "       kit-probe catalog\n"
      "       kit-probe glyphs\n",
      stderr);
  return 2;
}

void print_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

constexpr CatalogLanguage language_at(std::size_t index) { return static_cast<CatalogLanguage>(index); }

// A language code, else a locale tag; nothing when neither names one.
std::optional<CatalogLanguage> parse_language(std::string_view text) {
  for (std::size_t i = 0; i < i18n::kCatalogLanguageCount; ++i) {
    if (i18n::language_code(language_at(i)) == text) return language_at(i);
  }
  const CatalogLanguage parsed = i18n::parse_locale_language(text);
  if (parsed == CatalogLanguage::kNone) return std::nullopt;
  return parsed;
}

template <class T>
std::optional<T> parse_number(std::string_view text) {
  // from_chars takes no "+"; a leading one belongs to the number.
  if (text.starts_with('+') && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits "--name value" options (and value-less flags) from the remaining
// operands. Nothing on an unknown option or a missing value.
struct Options {
  std::optional<CatalogLanguage> lang;
  std::optional<std::string_view> memory_file;
  std::optional<CatalogLanguage> select;
  std::optional<std::size_t> decimals;
  std::optional<std::string_view> unit;
  bool plus = false;
  Args operands;
};

std::optional<Options> parse_options(const Args& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--plus") {
      o.plus = true;
      continue;
    }
    if (!a.starts_with("--")) {
      o.operands.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string_view value = args[++i];
    if (a == "--lang") {
      o.lang = parse_language(value);
      if (!o.lang) return std::nullopt;
    } else if (a == "--select") {
      o.select = parse_language(value);
      if (!o.select) return std::nullopt;
    } else if (a == "--memory-file") {
      o.memory_file = value;
    } else if (a == "--decimals") {
      o.decimals = parse_number<std::size_t>(value);
      if (!o.decimals) return std::nullopt;
    } else if (a == "--unit") {
      o.unit = value;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

// The start-up order of the program: the kit file read, the start-up clear,
// the language from the stored selection or the locale, then the user's
// choice when one is given (persisted to the file).
int command_language(const Options& o) {
  if (!o.operands.empty() || o.lang || o.decimals || o.unit || o.plus) return usage();
  rt::KitContextOptions options;
  if (o.memory_file) options.memory_file = std::filesystem::path(*o.memory_file);
  rt::KitContext ctx(std::move(options));
  rt::memory_data_clear(ctx);
  rt::KitLanguageMemory memory(ctx);
  i18n::language_init_from_system(memory);
  if (o.select) i18n::language_selection_set(memory, *o.select);
  if (auto written = ctx.flush_persisted(); !written) {
    std::fprintf(stderr, "kit-probe: %s\n", written.error().c_str());
    return 1;
  }
  print_line(i18n::language_code(i18n::active_language_get(memory)));
  return 0;
}

// The number with the language's separator, then the unit.
int command_format(const Options& o) {
  if (!o.lang || !o.decimals || o.operands.size() != 1 || o.memory_file || o.select) return usage();
  const auto value = parse_number<double>(o.operands[0]);
  if (!value) return usage();
  std::string text =
      i18n::localize_decimal_separator(*o.lang, i18n::format_numeric_value(*value, *o.decimals, {}, o.plus));
  if (o.unit && !o.unit->empty()) {
    text += ' ';
    text += *o.unit;
  }
  print_line(text);
  return 0;
}

int command_template(const Args& args) {
  if (args.empty()) return usage();
  std::vector<i18n::TemplateArg> values;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::size_t eq = args[i].find('=');
    if (eq == std::string_view::npos) return usage();
    values.push_back({args[i].substr(0, eq), args[i].substr(eq + 1)});
  }
  print_line(i18n::format_template(args[0], values));
  return 0;
}

int command_percent(const Options& o) {
  if (!o.lang || o.operands.size() != 1) return usage();
  const auto percent = parse_number<std::uint32_t>(o.operands[0]);
  if (!percent) return usage();
  print_line(i18n::format_percent_localized(*o.lang, *percent));
  return 0;
}

int command_lookup(const Options& o) {
  if (!o.lang || o.operands.size() != 1) return usage();
  print_line(i18n::kit_catalog_lookup(*o.lang, o.operands[0]));
  return 0;
}

void print_catalog_line(std::string_view code, std::string_view key, std::string_view text) {
  std::string line(code);
  line += '\t';
  line += key;
  line += '\t';
  line += text;
  print_line(line);
}

int command_catalog() {
  for (std::size_t i = 0; i < i18n::kCatalogLanguageCount; ++i) {
    const CatalogLanguage language = language_at(i);
    const std::string_view code = i18n::language_code(language);
    for (const i18n::CatalogEntry& entry : i18n::kit_catalog_entries(language)) {
      print_catalog_line(code, entry.key, entry.text);
    }
    const i18n::DialogTexts& dialog = i18n::dialog_texts(language);
    for (std::size_t slot = 0; slot < dialog.size(); ++slot) {
      print_catalog_line(code, "dialog." + std::to_string(slot), dialog[slot]);
    }
  }
  return 0;
}

// The scalar values of a UTF-8 text; a byte that starts none counts as
// U+FFFD, as text layout draws it.
template <class Visit>
void for_each_scalar(std::string_view text, Visit&& visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = i18n::utf8_scalar_length(text, pos);
    if (length == 0) {
      visit(0xFFFDu);
      ++pos;
      continue;
    }
    const auto byte = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(text[pos + k]));
    };
    std::uint32_t cp = length == 1 ? byte(0) : byte(0) & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(k) & 0x3Fu);
    visit(cp);
    pos += length;
  }
}

// For each language, a context started with it active builds its atlas;
// a code point of the language's kit texts is missing when any baked font
// (every family at every kit size) lacks its glyph. Control characters are
// never drawn and are not counted.
int command_glyphs() {
  constexpr rt::FontFamily kFamilies[] = {rt::FontFamily::proportional, rt::FontFamily::emphasis,
                                          rt::FontFamily::button};
  std::vector<std::pair<std::uint32_t, CatalogLanguage>> missing;
  for (std::size_t i = 0; i < i18n::kCatalogLanguageCount; ++i) {
    const CatalogLanguage language = language_at(i);
    rt::KitContext ctx;
    rt::KitLanguageMemory memory(ctx);
    i18n::active_language_set(memory, language);
    fonts::install_kit_fonts(ctx);
    std::set<std::uint32_t> code_points;
    i18n::for_each_kit_text(language, [&](std::string_view text) {
      for_each_scalar(text, [&](std::uint32_t cp) {
        if (cp >= 0x20 && cp != 0x7F) code_points.insert(cp);
      });
    });
    for (const std::uint32_t cp : code_points) {
      bool found = cp <= 0xFFFF;  // the atlas holds the Basic Multilingual Plane only
      for (const rt::FontFamily family : kFamilies) {
        for (const float size : fonts::kDefaultFontSizes) {
          const ImFont* font = fonts::kit_font(ctx, family, size);
          if (!found || font == nullptr || font->FindGlyphNoFallback(static_cast<ImWchar>(cp)) == nullptr) {
            found = false;
          }
        }
      }
      if (!found) missing.emplace_back(cp, language);
    }
  }
  std::printf("missing %zu\n", missing.size());
  for (const auto& [cp, language] : missing) {
    const std::string_view code = i18n::language_code(language);
    std::printf("U+%04X %.*s\n", static_cast<unsigned>(cp), static_cast<int>(code.size()), code.data());
  }
  return 0;
}

}  // namespace

std::optional<int> run_text_command(std::string_view command, const Args& args) {
  if (command == "template") return command_template(args);
  if (command == "catalog") return args.empty() ? command_catalog() : usage();
  if (command == "glyphs") return args.empty() ? command_glyphs() : usage();
  if (command != "language" && command != "format" && command != "percent" && command != "lookup") {
    return std::nullopt;
  }
  const auto options = parse_options(args);
  if (!options) return usage();
  if (command == "language") return command_language(*options);
  if (command == "format") return command_format(*options);
  if (command == "percent") return command_percent(*options);
  return command_lookup(*options);
}

}  // namespace kit_probe

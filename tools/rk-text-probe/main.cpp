// rk-text-probe --lang <code> [--lookup] <text>
//   Prints the value readout of <text> in the language (or, with --lookup,
//   its catalog translation) and a newline.
// rk-text-probe --stats
//   One line per language in language order: code, entries, entries equal
//   to English, tab-separated.

#include <cstdio>
#include <string>
#include <string_view>

#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "orvix-studio-kit/i18n/value_format.hpp"

namespace i18n = orvix_studio_kit::i18n;

namespace {

int usage() {
  std::fputs(
      "Usage: rk-text-probe --lang <en|zh-CN|zh-Hant|ja|ko|de|fr|es|pt|ru> "
      "[--lookup] <text>\n"
      "       rk-text-probe --stats\n",
      stderr);
  return 2;
}

void print_stats() {
  for (unsigned i = 0; i < 10; ++i) {
    const auto language = static_cast<i18n::CatalogLanguage>(i);
    const auto table = i18n::product_table(language);
    std::size_t equal = 0;
    for (const auto& entry : table) {
      if (entry.key == entry.text) ++equal;
    }
    std::printf("%.*s\t%zu\t%zu\n", static_cast<int>(i18n::language_code(language).size()),
                i18n::language_code(language).data(), table.size(), equal);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--stats") {
    print_stats();
    return 0;
  }
  if (argc < 4 || std::string_view(argv[1]) != "--lang") return usage();
  const auto language = i18n::catalog_language_from_code(argv[2]);
  if (!language) return usage();
  int at = 3;
  bool lookup = false;
  if (std::string_view(argv[at]) == "--lookup") {
    lookup = true;
    ++at;
  }
  if (at + 1 != argc) return usage();
  const auto catalog = i18n::product_catalog(*language);
  const std::string out =
      lookup ? i18n::catalog_text_owned(catalog, argv[at]) : i18n::format_value_with_unit(catalog, argv[at]);
  std::printf("%s\n", out.c_str());
  return 0;
}

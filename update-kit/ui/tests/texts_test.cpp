#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <sstream>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "update-kit/ui/tests/ui_fixture.hpp"
#include "update-kit/ui/texts.hpp"

namespace update_kit::test {
namespace {

using orvix_kit::i18n::CatalogLanguage;
using ui::updater_texts;

// The table as written: a header of language codes, then one line per text,
// one column per language.
std::vector<std::vector<std::string>> text_table() {
  std::ifstream in(std::string(RK_TEST_DATA_DIR) + "/updater_texts.tsv", std::ios::binary);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream cell_stream(line);
    std::string cell;
    while (std::getline(cell_stream, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

TEST(UpdaterTexts, every_language_matches_the_table_byte_for_byte_and_differs_from_english) {
  const auto table = text_table();
  ASSERT_EQ(table.size(), 1 + ui::kUpdaterTextCount);
  ASSERT_EQ(table[0].size(), orvix_kit::i18n::kCatalogLanguageCount);
  for (std::size_t lang = 0; lang < orvix_kit::i18n::kCatalogLanguageCount; ++lang) {
    const auto language = static_cast<CatalogLanguage>(lang);
    ASSERT_EQ(table[0][lang], orvix_kit::i18n::language_code(language));
    const auto rows = updater_texts(language).rows();
    for (std::size_t row = 0; row < ui::kUpdaterTextCount; ++row) {
      ASSERT_EQ(table[1 + row].size(), orvix_kit::i18n::kCatalogLanguageCount);
      EXPECT_EQ(rows[row], table[1 + row][lang]) << table[0][lang] << " row " << row;
      EXPECT_FALSE(rows[row].empty());
      if (lang != 0) {
        EXPECT_NE(rows[row], table[1 + row][0]) << table[0][lang] << " row " << row;
      }
    }
  }
  // The typographic characters arrive as the single code points.
  EXPECT_EQ(updater_texts(CatalogLanguage::kEn).checking, "Checking\u2026");
  EXPECT_EQ(updater_texts(CatalogLanguage::kFr).preparing, "Pr\u00e9paration de l\u2019installation\u2026");
}

TEST(UpdaterTexts, the_active_language_chooses_and_unset_reads_english) {
  UiFixture kit;
  rt::KitLanguageMemory memory(kit.ctx);
  EXPECT_EQ(&ui::update_texts_for_language(kit.ctx), &updater_texts(CatalogLanguage::kEn));
  orvix_kit::i18n::active_language_set(memory, CatalogLanguage::kKo);
  EXPECT_EQ(ui::update_texts_for_language(kit.ctx).title, "소프트웨어 업데이트");
  EXPECT_EQ(ui::update_texts_for_language(kit.ctx).automatic_label, "자동으로 업데이트 확인");
  kit.ctx.memory().store<std::uint8_t>(rt::kit_id(orvix_kit::i18n::kActiveLanguageKey), 10);
  EXPECT_EQ(ui::update_texts_for_language(kit.ctx).title, "Software Update");
}

TEST(UpdaterTexts, every_code_point_of_every_language_has_a_glyph_once_registered) {
  UiFixture kit;
  rt::KitLanguageMemory memory(kit.ctx);
  orvix_kit::fonts::install_kit_fonts(kit.ctx);
  ui::updater_texts_register_glyphs(kit.ctx);
  for (std::size_t lang = 0; lang < orvix_kit::i18n::kCatalogLanguageCount; ++lang) {
    const auto language = static_cast<CatalogLanguage>(lang);
    orvix_kit::i18n::active_language_set(memory, language);
    kit.frame([](rt::Region&) {});
    if (lang != 0 && orvix_kit::fonts::kit_font_atlas_info(kit.ctx).cjk_path.empty()) {
      GTEST_SKIP() << "no CJK font on this machine";
    }
    ImFont* font = orvix_kit::fonts::kit_font(kit.ctx, rt::FontFamily::proportional, 13.0f);
    ASSERT_NE(font, nullptr);
    for (std::string_view text : updater_texts(language).rows()) {
      for (std::size_t i = 0; i < text.size();) {
        unsigned int cp = 0;
        i += static_cast<std::size_t>(ImTextCharFromUtf8(&cp, text.data() + i, text.data() + text.size()));
        EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr)
            << orvix_kit::i18n::language_code(language) << " U+" << std::hex << cp;
      }
    }
  }
}

}  // namespace
}  // namespace update_kit::test

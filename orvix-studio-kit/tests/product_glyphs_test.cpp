#include <gtest/gtest.h>

#include <imgui.h>

#include <set>
#include <string>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/i18n/utf8.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/tests/kit_fixture.hpp"
#include "orvix-studio-kit/components/product_text_fonts.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace orvix_studio_kit::components {
namespace {

namespace rt = orvix_kit::runtime;
namespace fonts = orvix_kit::fonts;
using orvix_kit::i18n::CatalogLanguage;

// The code points of a UTF-8 text that are drawn (control characters never
// are), decoded with the kit's own scalar stepping.
void add_code_points(std::string_view text, std::set<std::uint32_t>& out) {
  const std::size_t n = orvix_kit::i18n::utf8_scalar_count(text);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = orvix_kit::i18n::utf8_prefix_bytes(text, i);
    const std::size_t to = orvix_kit::i18n::utf8_prefix_bytes(text, i + 1);
    const std::string_view s = text.substr(from, to - from);
    const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
    std::uint32_t cp = s.size() == 1 ? b(0) : b(0) & (0x7Fu >> s.size());
    for (std::size_t k = 1; k < s.size(); ++k) cp = (cp << 6) | (b(k) & 0x3Fu);
    if (cp >= 0x20 && cp != 0x7F) out.insert(cp);
  }
}

// Each language in turn: a context with it active builds the kit's atlas
// with the product texts registered, and every code point of the language's
// table must have a glyph in every baked family and size.
TEST(ProductTextGlyphs, EveryTextOfEveryLanguageIsInTheBuiltAtlas) {
  constexpr rt::FontFamily kFamilies[] = {rt::FontFamily::proportional, rt::FontFamily::emphasis,
                                          rt::FontFamily::button};
  for (std::uint8_t i = 0; i < orvix_kit::i18n::kCatalogLanguageCount; ++i) {
    const auto language = static_cast<CatalogLanguage>(i);
    orvix_kit::testing::KitFixture kit;
    {
      rt::KitLanguageMemory memory(kit.ctx);
      orvix_kit::i18n::active_language_set(memory, language);
    }
    fonts::install_kit_fonts(kit.ctx);
    register_product_text_fonts(kit.ctx);
    kit.frame([](rt::Region&) {});  // the atlas is rebuilt before the frame
    if (language == CatalogLanguage::kZhCn || language == CatalogLanguage::kJa) {
      ASSERT_FALSE(fonts::kit_font_atlas_info(kit.ctx).cjk_path.empty()) << "no CJK font found";
    }
    std::set<std::uint32_t> code_points;
    i18n::for_each_product_text(language, [&](std::string_view text) { add_code_points(text, code_points); });
    std::string missing;
    for (const std::uint32_t cp : code_points) {
      bool found = cp <= 0xFFFF;
      for (const rt::FontFamily family : kFamilies) {
        for (const float size : fonts::kDefaultFontSizes) {
          const ImFont* font = fonts::kit_font(kit.ctx, family, size);
          found = found && font != nullptr && font->FindGlyphNoFallback(static_cast<ImWchar>(cp)) != nullptr;
        }
      }
      if (!found) missing += " U+" + std::to_string(cp);
    }
    EXPECT_TRUE(missing.empty()) << orvix_kit::i18n::language_code(language) << " lacks" << missing;
  }
}

}  // namespace
}  // namespace orvix_studio_kit::components

/*
 * Registers a callback with the kit fonts that turns a language byte into a catalog language and
 * hands that language's product texts to the visitor it is given.
 */
#include "orvix-studio-kit/components/product_text_fonts.hpp"

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace orvix_studio_kit::components {

void register_product_text_fonts(orvix_kit::runtime::KitContext& ctx) {
  orvix_kit::fonts::kit_fonts_register_text_source(
      ctx, [](std::uint8_t language, const std::function<void(std::string_view)>& visit) {
        // A byte that names no language falls back to English.
        const auto chosen = orvix_kit::i18n::language_from_byte(language);
        i18n::for_each_product_text(chosen.value_or(i18n::CatalogLanguage::kEn), visit);
      });
}

}  // namespace orvix_studio_kit::components

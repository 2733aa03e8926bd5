#pragma once
// Makes the kit's font atlas hold the glyphs of the product texts: the
// product catalog's table of the interface language registers as a text
// source of the kit fonts (visited again whenever the language changes).
#include "orvix-kit/runtime/context.hpp"

namespace orvix_studio_kit::components {

// Once per context, before or after install_kit_fonts.
void register_product_text_fonts(orvix_kit::runtime::KitContext& ctx);

}  // namespace orvix_studio_kit::components

#pragma once
// The interface language as the kit context keeps it: the kit's language
// memory under the application's name, and the question the views ask of it.
// Its own object file, so the views and the plug-in editor link it without
// the App's frame cycle.
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/language_memory.hpp"

namespace rumble_kiln::application {

using orvix_kit::runtime::KitContext;

// The kit context's memory as the language library's seam.
using KitLanguageMemory = orvix_kit::runtime::KitLanguageMemory;

bool ui_language_is_chinese(KitContext& ctx);

}  // namespace rumble_kiln::application

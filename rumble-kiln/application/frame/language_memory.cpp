/*
 * Wraps the kit context in a short-lived language memory and asks the language library.
 */
#include "rumble-kiln/application/frame/language_memory.hpp"

namespace rumble_kiln::application {

bool ui_language_is_chinese(KitContext& ctx) {
  KitLanguageMemory memory(ctx);
  return orvix_kit::i18n::ui_language_is_chinese(memory);
}

}  // namespace rumble_kiln::application

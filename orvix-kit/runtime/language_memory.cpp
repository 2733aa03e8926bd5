/*
 * Carries the text catalogs' language reads and writes over to two kit memory entries, a temporary
 * byte and a persisted string.
 */
#include "orvix-kit/runtime/language_memory.hpp"

#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::runtime {

// Both sides must hash to the same ids, or they would use different entries.
static_assert(keys::kLanguageActive == kit_id(i18n::kActiveLanguageKey));
static_assert(keys::kLanguageSelection == kit_id(i18n::kLanguageSelectionKey));

std::optional<std::uint8_t> KitLanguageMemory::load_active() {
  return ctx_.memory().load<std::uint8_t>(keys::kLanguageActive);
}

void KitLanguageMemory::store_active(std::uint8_t value) { ctx_.memory().store(keys::kLanguageActive, value); }

std::optional<std::string> KitLanguageMemory::load_selection() {
  return ctx_.memory().load<std::string>(keys::kLanguageSelection);
}

void KitLanguageMemory::store_selection_and_active(std::string_view code, std::uint8_t active) {
  // Stored as std::string because load_selection asks for that type, and the type is part of the
  // key.
  ctx_.memory().store_persisted(keys::kLanguageSelection, std::string(code));
  ctx_.memory().store(keys::kLanguageActive, active);
}

void KitLanguageMemory::request_repaint() { ctx_.request_repaint(); }

}  // namespace orvix_kit::runtime

/*
 * Reads and writes single entries of kit memory with fixed value types and defaults. The flag
 * functions all use bool entries, so a flag stored through one of them can be read through another
 * that is given the same key.
 */
#include "orvix-kit/runtime/kit_state.hpp"

#include <algorithm>
#include <cmath>

namespace orvix_kit::runtime {

void kit_memory_store_bool(KitContext& ctx, KitId id, bool value) { ctx.memory().store(id, value); }
bool kit_memory_load_bool(const KitContext& ctx, KitId id) { return ctx.memory().load_or(id, false); }

void memory_store_open_flag(KitContext& ctx, KitId key, bool open) { ctx.memory().store(key, open); }

bool host_language_locked(const KitContext& ctx) { return kit_memory_load_bool(ctx, keys::kHostLanguageLocked); }
void host_language_locked_store(KitContext& ctx, bool locked) { ctx.memory().store(keys::kHostLanguageLocked, locked); }

float dialog_footer_height_load(const KitContext& ctx, KitId modal) {
  const float h = ctx.memory().load_or(keys::modal_footer_height(modal), kModalFooterHeightDefault);
  // The floor is applied on load, not on store: 40 reads as 54 and 80 as 80. The finite test comes
  // first because std::max would let a NaN through.
  return std::isfinite(h) ? std::max(h, kModalFooterHeightDefault) : kModalFooterHeightDefault;
}
void dialog_footer_height_store(KitContext& ctx, KitId modal, float height) {
  ctx.memory().store(keys::modal_footer_height(modal), height);
}

}  // namespace orvix_kit::runtime

#include "orvix-kit/runtime/kit_state.hpp"

#include <algorithm>
#include <cmath>

namespace orvix_kit::runtime {

void kit_memory_store_bool(KitContext& ctx, KitId id, bool value) { ctx.memory().store(id, value); }
bool kit_memory_load_bool(const KitContext& ctx, KitId id) { return ctx.memory().load_or(id, false); }

void memory_store_open_flag(KitContext& ctx, KitId key, bool open) { ctx.memory().store(key, open); }

bool hovered_flag_load(const KitContext& ctx, KitId card_frame) {
  return kit_memory_load_bool(ctx, keys::card_hovered(card_frame));
}
void hovered_flag_store(KitContext& ctx, KitId card_frame, bool hovered) {
  ctx.memory().store(keys::card_hovered(card_frame), hovered);
}

bool host_language_locked(const KitContext& ctx) { return kit_memory_load_bool(ctx, keys::kHostLanguageLocked); }
void host_language_locked_store(KitContext& ctx, bool locked) { ctx.memory().store(keys::kHostLanguageLocked, locked); }

std::uint8_t rack_drag_slot_load(const KitContext& ctx, KitId rack_page) {
  return ctx.memory().load_or<std::uint8_t>(keys::rack_card_drag(rack_page), kNoDragSlot);
}
void rack_drag_slot_store(KitContext& ctx, KitId rack_page, std::uint8_t slot) {
  ctx.memory().store<std::uint8_t>(keys::rack_card_drag(rack_page), slot);
}
void rack_drag_slot_clear(KitContext& ctx, KitId rack_page) {
  ctx.memory().remove<std::uint8_t>(keys::rack_card_drag(rack_page));
}

PeakGuardPopoverState peak_guard_popover_state_load(const KitContext& ctx, KitId view) {
  return {ctx.memory().load_or(keys::peak_guard(view), false),
          ctx.memory().load<std::uint64_t>(keys::peak_guard_held(view))};
}
void peak_guard_popover_state_store(KitContext& ctx, KitId view, PeakGuardPopoverState state) {
  ctx.memory().store(keys::peak_guard(view), state.open);
  if (state.held) {
    ctx.memory().store<std::uint64_t>(keys::peak_guard_held(view), *state.held);
  } else {
    ctx.memory().remove<std::uint64_t>(keys::peak_guard_held(view));
  }
}

void section_open_state_remove(KitContext& ctx, KitId section) {
  ctx.memory().remove<FrameNumber>(keys::section_opened_frame(section));
}

float dialog_footer_height_load(const KitContext& ctx, KitId modal) {
  const float h = ctx.memory().load_or(keys::modal_footer_height(modal), kModalFooterHeightDefault);
  return std::isfinite(h) ? std::max(h, kModalFooterHeightDefault) : kModalFooterHeightDefault;
}
void dialog_footer_height_store(KitContext& ctx, KitId modal, float height) {
  ctx.memory().store(keys::modal_footer_height(modal), height);
}

}  // namespace orvix_kit::runtime

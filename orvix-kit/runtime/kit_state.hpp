#pragma once
// Typed accessors of kit memory: the value types the kit and the
// application store, and one accessor per entry, each with the default an
// absent entry reads as. One memory operation per call; loads are copies.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::runtime {

// A frame counter of the context (distinct from an index).
struct FrameNumber {
  std::uint64_t value = 0;
  friend constexpr bool operator==(FrameNumber, FrameNumber) = default;
};
// An item's id, 0 = none.
struct ItemId {
  KitId value = kNoId;
  friend constexpr bool operator==(ItemId, ItemId) = default;
};
struct ItemListEntry {
  KitId id = kNoId;
  std::uint8_t enabled = 0;
  friend constexpr bool operator==(ItemListEntry, ItemListEntry) = default;
};
using ItemList = std::vector<ItemListEntry>;

// The generic accessors, one memory operation each.
template <class T>
std::optional<T> kit_memory_load(const KitContext& ctx, KitId id) {
  return ctx.memory().load<T>(id);
}
template <class T>
void kit_memory_store(KitContext& ctx, KitId id, T value) {
  ctx.memory().store(id, std::move(value));
}
template <class T, class F>
void kit_memory_update(KitContext& ctx, KitId id, F&& change) {
  ctx.memory().update<T>(id, std::forward<F>(change));
}
template <class T>
void kit_memory_remove(KitContext& ctx, KitId id) {
  ctx.memory().remove<T>(id);
}
template <class T>
void kit_memory_remove_all(KitContext& ctx) {
  ctx.memory().remove_all<T>();
}
// The start-up clear: every temporary entry goes; persisted ones (the
// language selection) stay, so a choice kept across runs survives it.
inline void memory_data_clear(KitContext& ctx) { ctx.memory_data_clear(); }

inline constexpr float kModalFooterHeightDefault = 54.0f;

void kit_memory_store_bool(KitContext& ctx, KitId id, bool value);
bool kit_memory_load_bool(const KitContext& ctx, KitId id);  // false when absent

// key: a section's open key, or another flag the caller names
void memory_store_open_flag(KitContext& ctx, KitId key, bool open);

// The host fixes the interface language (plug-in only; false when absent).
bool host_language_locked(const KitContext& ctx);
void host_language_locked_store(KitContext& ctx, bool locked);

// The modal footer's measured height; 54 points when absent, never less.
float dialog_footer_height_load(const KitContext& ctx, KitId modal);
void dialog_footer_height_store(KitContext& ctx, KitId modal, float height);

}  // namespace orvix_kit::runtime

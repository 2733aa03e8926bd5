#include "rumble-kiln/state/model/toast.hpp"

#include <mutex>
#include <utility>

namespace rumble_kiln::state {

void show_toast(ToastSlot& slot, ToastKind kind, std::string text) {
  const MonotonicNs now = slot.clock ? slot.clock() : steady_monotonic_clock()();
  slot.toast = Toast{std::move(text), now, kind};
}

void expire_toast(ToastSlot& slot) {
  if (!slot.toast || slot.toast->kind != ToastKind::info) return;
  const MonotonicNs now = slot.clock ? slot.clock() : steady_monotonic_clock()();
  if (now - slot.toast->shown_at_ns > kInfoToastLifetimeNs) slot.toast.reset();
}

std::optional<Toast> current_toast(ToastSlot& slot) {
  expire_toast(slot);
  return slot.toast;
}

std::string quoted_name(std::string_view name) {
  std::string out = "\u201C";
  out += name;
  out += "\u201D";
  return out;
}

namespace {
std::mutex& background_mutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& background_slot() {
  static std::optional<std::string> slot;
  return slot;
}
}  // namespace

void put_background_error(std::string text) {
  std::lock_guard lock(background_mutex());
  background_slot() = std::move(text);
}

std::optional<std::string> take_background_error() {
  std::lock_guard lock(background_mutex());
  return std::exchange(background_slot(), std::nullopt);
}

}  // namespace rumble_kiln::state

#pragma once
// The single transient message of the standalone program and the
// process-wide slot through which background threads report a failure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rumble-kiln/state/model/clock.hpp"

namespace rumble_kiln::state {

enum class ToastKind : std::uint8_t { info = 0, error = 1, failure = 2 };

struct Toast {
  std::string text;
  MonotonicNs shown_at_ns = 0;
  ToastKind kind = ToastKind::info;
  bool operator==(const Toast&) const = default;
};

inline constexpr MonotonicNs kInfoToastLifetimeNs = 6'000'000'000;

// One slot; a new toast replaces the current one. GUI thread only.
struct ToastSlot {
  std::optional<Toast> toast;
  MonotonicClock clock;
};

void show_toast(ToastSlot& slot, ToastKind kind, std::string text);
// An info toast goes once more than 6 s have passed since it was shown;
// errors and failures stay until replaced.
void expire_toast(ToastSlot& slot);
// Expires, then returns the toast (a copy) or nothing.
std::optional<Toast> current_toast(ToastSlot& slot);

// Voice names inside messages stand between curly quotes.
std::string quoted_name(std::string_view name);

// The background error slot: a newer message replaces an unread older one.
// Any thread.
void put_background_error(std::string text);
std::optional<std::string> take_background_error();

}  // namespace rumble_kiln::state

#pragma once
// The toast stack's placement and card rules. The application passes the
// toasts to show every frame and applies the events that come back; the
// stack keeps no timers of its own.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/id.hpp"

namespace orvix_kit::components {

struct ToastStack {
  std::string_view close_label;
  std::optional<float> offset;
  runtime::KitId id = runtime::kNoId;
  float max_width = 360.0f;
  std::uint8_t anchor = 0;  // 0 bottom-right, 1 top-right, other bottom-centre
};

struct ToastItem {
  std::string_view body;
  std::optional<std::string_view> action_label;
  std::string_view title;
  runtime::KitId id = runtime::kNoId;
  std::uint8_t tone = 0;
  bool dismissible = false;
};

struct ToastEvent {
  std::uint64_t kind = 0;  // 0 action clicked, 1 close clicked
  std::uint64_t index = 0;
  friend constexpr bool operator==(ToastEvent, ToastEvent) = default;
};

float toast_card_width(const ToastStack& stack, runtime::Rect screen);
// The stack's rectangle for its measured height (top-right: its top edge is
// fixed; the others: its bottom edge).
runtime::Rect toast_stack_rect(const ToastStack& stack, runtime::Rect screen, float height);
// The body's non-empty lines (line feeds split, a CR before LF dropped).
std::vector<std::string_view> toast_body_lines(std::string_view body);
// Icon per tone.
std::uint8_t toast_icon(std::uint8_t tone);

}  // namespace orvix_kit::components

namespace orvix_kit::runtime {
class Region;
}

namespace orvix_kit::components {

// Shows the cards in a floating area that never takes focus and stays below
// modal layers; returns this frame's action and close events.
std::vector<ToastEvent> toast_stack_show(const ToastStack& stack, runtime::Region& region,
                                         std::span<const ToastItem> items);

}  // namespace orvix_kit::components

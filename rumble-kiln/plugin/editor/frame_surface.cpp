/*
 * Translates between the host's callback table and the kit's types, in both directions. Pumping
 * reads one batch of records and turns them into frame input, while theme and language values are
 * parked in the SurfaceState for the loop to take separately. The same state carries the modifiers
 * from one pump to the next and remembers the last cursor code sent. Frames, cursor codes and
 * waits go out through the descriptor's callbacks, each given the host's user_data.
 */
#include "rumble-kiln/plugin/editor/frame_surface.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/utf8.hpp"

namespace rumble_kiln::shell::editor::embedded {
namespace {

using orvix_kit::runtime::CursorIcon;
using orvix_kit::runtime::Key;
namespace runtime = orvix_kit::runtime;

// Host key indices 1 to 35.
constexpr std::array<Key, 35> kKeys = {
    Key::ArrowDown, Key::ArrowLeft, Key::ArrowRight, Key::ArrowUp, Key::Escape, Key::Tab,  Key::Backspace,
    Key::Enter,     Key::Space,     Key::Insert,     Key::Delete,  Key::Home,   Key::End,  Key::PageUp,
    Key::PageDown,  Key::Minus,     Key::Equals,     Key::Period,  Key::Comma,  Key::Num0, Key::Num1,
    Key::Num2,      Key::Num3,      Key::Num4,       Key::Num5,    Key::Num6,   Key::Num7, Key::Num8,
    Key::Num9,      Key::A,         Key::C,          Key::V,       Key::X,      Key::Y,    Key::Z,
};

// This layout differs from the modifier flags in append_host_keystroke: the value 4 means Alt here
// and Control there.
runtime::Modifiers modifiers_from_bits(std::uint32_t bits) {
  runtime::Modifiers modifiers;
  modifiers.shift = (bits & 1u) != 0;
  modifiers.ctrl = (bits & 2u) != 0;
  modifiers.alt = (bits & 4u) != 0;
  modifiers.command = (bits & 8u) != 0;
  return modifiers;
}

// UTF-8 of a scalar value; nothing for surrogates and values past U+10FFFF.
std::optional<std::string> utf8_of(std::uint32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
  std::string out;
  rk::append_utf8(out, c);
  return out;
}

// An unknown button gives nothing, and the pump then drops both its press and its release.
std::optional<runtime::PointerButton> pointer_button(std::uint32_t button) {
  switch (button) {
    case 0: return runtime::PointerButton::primary;
    case 1: return runtime::PointerButton::secondary;
    case 2: return runtime::PointerButton::middle;
    default: return std::nullopt;
  }
}

}  // namespace

// The descriptor is copied, but the user_data pointer in it still refers to the host's object.
// last_cursor starts empty, which is why the first cursor is sent.
SurfaceState make_surface_state(const FrameSurface& descriptor) {
  SurfaceState state;
  state.descriptor = descriptor;
  return state;
}

std::optional<Key> frame_surface_key(std::uint32_t index) {
  // Zero is refused before the subtraction, which would wrap around for an unsigned index. Index 1
  // gives ArrowDown, 35 gives Z, and 36 gives nothing; the order of kKeys is therefore part of the
  // agreement with the host.
  if (index < 1 || index > kKeys.size()) return std::nullopt;
  return kKeys[index - 1];
}

std::uint32_t frame_surface_cursor_code(CursorIcon icon) {
  switch (icon) {
    case CursorIcon::pointing_hand: return 1;
    case CursorIcon::text: return 2;
    case CursorIcon::resize_vertical:
    case CursorIcon::resize_north:
    case CursorIcon::resize_south: return 3;
    case CursorIcon::resize_horizontal:
    case CursorIcon::resize_east:
    case CursorIcon::resize_west: return 4;
    case CursorIcon::grab: return 5;
    case CursorIcon::grabbing: return 6;
    // An icon without its own code falls back to the arrow.
    default: return 0;
  }
}

runtime::FrameInput pump_frame_surface_events(SurfaceState& state) {
  // Zero-filled, so a record the host counted but did not write has kind 0 and is ignored.
  std::array<FrameSurfaceEvent, kFrameSurfaceEventsPerPump> buffer{};
  const FrameSurface& host = state.descriptor;
  // The count the host returns is limited to the buffer's size, so the loop below cannot run past
  // its end.
  const std::uint32_t count =
      std::min(host.read_events(host.user_data, buffer.data(), kFrameSurfaceEventsPerPump), kFrameSurfaceEventsPerPump);

  runtime::FrameInput input;
  for (std::uint32_t i = 0; i < count; ++i) {
    const FrameSurfaceEvent& event = buffer[i];
    // Updated for each record before the switch, even for kinds that are ignored, so every event
    // carries the modifiers of its own record.
    state.modifiers = modifiers_from_bits(event.modifiers);
    const runtime::Vec2 pos{event.x, event.y};
    switch (static_cast<FrameSurfaceEventKind>(event.kind)) {
      case FrameSurfaceEventKind::moved: input.events.emplace_back(runtime::PointerMovedEvent{pos}); break;
      case FrameSurfaceEventKind::pressed:
      case FrameSurfaceEventKind::released:
        if (const auto button = pointer_button(event.value)) {
          const bool pressed = event.kind == static_cast<std::uint32_t>(FrameSurfaceEventKind::pressed);
          input.events.emplace_back(runtime::PointerButtonEvent{pos, *button, pressed, state.modifiers});
        }
        break;
      case FrameSurfaceEventKind::left: input.events.emplace_back(runtime::PointerGoneEvent{}); break;
      case FrameSurfaceEventKind::wheel:
        // For a wheel record x and y hold the scroll amount in points, not a position.
        input.events.emplace_back(runtime::WheelEvent{pos, runtime::WheelUnit::points, state.modifiers});
        break;
      case FrameSurfaceEventKind::key_pressed:
      case FrameSurfaceEventKind::key_released:
        if (const auto key = frame_surface_key(event.key)) {
          const bool pressed = event.kind == static_cast<std::uint32_t>(FrameSurfaceEventKind::key_pressed);
          input.events.emplace_back(runtime::KeyEvent{*key, pressed, false, state.modifiers});
        }
        break;
      case FrameSurfaceEventKind::text:
        // A surrogate or a value beyond the Unicode range produces no text event at all.
        if (auto text = utf8_of(event.key)) input.events.emplace_back(runtime::TextEvent{std::move(*text)});
        break;
      // Either field can switch dark mode on: a non-zero value, or x above 0.5. With several such
      // records before a take, the last one wins.
      case FrameSurfaceEventKind::host_dark: state.pending_host_dark = event.value != 0 || event.x > 0.5f; break;
      case FrameSurfaceEventKind::host_language:
        // A value outside 1 to 9 is kept as 0, not discarded, so the loop still sees a change to
        // pass on.
        state.pending_host_language = event.value >= 1 && event.value <= 9 ? event.value : 0;
        break;
      default: break;
    }
  }
  // With no events in the batch this repeats the last known modifiers, so a held Shift is not lost
  // between pumps.
  input.modifiers = state.modifiers;
  return input;
}

// The exchange leaves the field empty, so each value is handed out once and a later call returns
// nothing until the host sends another.
std::optional<bool> take_pending_host_dark(SurfaceState& state) {
  return std::exchange(state.pending_host_dark, std::nullopt);
}

std::optional<std::uint32_t> take_pending_host_language(SurfaceState& state) {
  return std::exchange(state.pending_host_language, std::nullopt);
}

void present_frame_surface(SurfaceState& state, std::span<const std::uint32_t> pixels, std::uint32_t width,
                           std::uint32_t height) {
  // Multiplied in 64 bits: 70,000 × 70,000 is 4,900,000,000, which 32 bits would wrap to a smaller
  // count that could pass the test.
  const std::uint64_t count = std::uint64_t{width} * height;
  if (count == 0 || count > pixels.size()) return;
  state.descriptor.present(state.descriptor.user_data, pixels.data(), width, height);
}

void set_frame_surface_cursor(SurfaceState& state, CursorIcon icon) {
  const std::uint32_t code = frame_surface_cursor_code(icon);
  // Codes are compared, not icons: going from resize_north to resize_south sends nothing, as both
  // map to 3.
  if (state.last_cursor == code) return;
  state.last_cursor = code;
  state.descriptor.set_cursor(state.descriptor.user_data, code);
}

// The result is not needed, because the loop's next turn pumps events whether or not any arrived.
void wait_frame_surface(SurfaceState& state, std::uint32_t timeout_ms) {
  (void)state.descriptor.wait_events(state.descriptor.user_data, timeout_ms);
}

}  // namespace rumble_kiln::shell::editor::embedded

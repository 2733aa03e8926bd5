#pragma once
// The host's frame surface on the editor thread: the host hands over input
// events and takes finished frames through the callbacks of its descriptor
// (validated and copied by the plug-in view). This turns the host's event
// records into the kit's frame input, keeps the host's dark-mode and
// language values until the editor loop takes them, presents frames and
// sends cursor changes. Every call runs on the editor thread.
#include <cstdint>
#include <optional>
#include <span>

#include "orvix-kit/runtime/input.hpp"
#include "rumble-kiln/plugin/editor/editor_host.hpp"

namespace rumble_kiln::shell::editor::embedded {

using plugin::view::FrameSurface;

// One event record as the host writes it (24 bytes, C layout).
struct FrameSurfaceEvent {
  std::uint32_t kind;
  std::uint32_t value;      // button, flag or value, by kind
  std::uint32_t modifiers;  // bit 0 Shift, 1 Ctrl, 2 Alt, 3 Command
  std::uint32_t key;        // key index (kinds 6, 7) or code point (kind 8)
  float x;
  float y;
};
static_assert(sizeof(FrameSurfaceEvent) == 24);

enum class FrameSurfaceEventKind : std::uint32_t {
  moved = 1,
  pressed = 2,
  released = 3,
  left = 4,
  wheel = 5,
  key_pressed = 6,
  key_released = 7,
  text = 8,
  host_dark = 10,
  host_language = 12,
};

inline constexpr std::uint32_t kFrameSurfaceEventsPerPump = 64;

struct SurfaceState {
  FrameSurface descriptor{};
  std::optional<std::uint32_t> last_cursor;
  std::optional<std::uint32_t> pending_host_language;
  std::optional<bool> pending_host_dark;
  orvix_kit::runtime::Modifiers modifiers;
};

SurfaceState make_surface_state(const FrameSurface& descriptor);

// Reads up to 64 events from the host and translates them. The record has
// no time, screen size or scale: the editor loop fills those.
orvix_kit::runtime::FrameInput pump_frame_surface_events(SurfaceState& state);

// The host's dark-mode and language values since the last take.
std::optional<bool> take_pending_host_dark(SurfaceState& state);
std::optional<std::uint32_t> take_pending_host_language(SurfaceState& state);

// Hands a frame of RGBA premultiplied words (row stride = width) to the
// host, only when 0 < width × height ≤ the pixel count; valid for the call.
void present_frame_surface(SurfaceState& state, std::span<const std::uint32_t> pixels, std::uint32_t width,
                           std::uint32_t height);

// Sends the cursor code of `icon` when it differs from the last one sent
// (the first call always sends).
void set_frame_surface_cursor(SurfaceState& state, orvix_kit::runtime::CursorIcon icon);

// Lets the host block for up to `timeout_ms` until it has events.
void wait_frame_surface(SurfaceState& state, std::uint32_t timeout_ms);

// The kit key of a host key index (1 to 35), if any.
std::optional<orvix_kit::runtime::Key> frame_surface_key(std::uint32_t index);

// The host's cursor code for a kit cursor icon (0 arrow … 6 closed hand).
std::uint32_t frame_surface_cursor_code(orvix_kit::runtime::CursorIcon icon);

}  // namespace rumble_kiln::shell::editor::embedded

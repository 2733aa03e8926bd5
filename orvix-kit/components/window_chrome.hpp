#pragma once
// The standalone window's own chrome: three round window buttons (minimize,
// maximize or restore, close), a hairline just inside the window edge, and
// resize zones along the edges and corners of the undecorated window. The
// buttons and zones ask the window layer for what they do through window
// commands; the union of the buttons' rectangles is remembered so the
// resize zones keep clear of them.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace orvix_kit::components {

using primitives::Colour;
using runtime::KitContext;
using runtime::KitId;
using runtime::Rect;
using runtime::Region;
using runtime::Vec2;
using runtime::WindowCommand;

struct WindowFlags {
  bool maximized = false;
  bool fullscreen = false;
};
// Flags the platform did not report count as false.
WindowFlags viewport_window_flags(const KitContext& ctx);

// The five colours window chrome reads from the active style.
struct WindowChromeColors {
  Colour fill;
  Colour text;
  Colour weak_text;
  Colour accent;
  Colour border;
};
WindowChromeColors style_metrics_read(const runtime::KitStyle& style);
WindowChromeColors style_metrics_read(const KitContext& ctx);

struct WindowControlsRect {
  std::uint64_t viewport = 0;
  Rect rect;
};
void window_controls_rect_set(KitContext& ctx, std::uint64_t viewport, Rect rect);
std::optional<WindowControlsRect> window_controls_rect_get(const KitContext& ctx);
// The one viewport of this window layer.
inline constexpr std::uint64_t kRootViewport = 1;

enum class WindowButton : std::uint8_t { close = 0, minimize = 1, maximize = 2 };

struct WindowControlLabels {
  std::string_view close;
  std::string_view minimize;
  std::string_view maximize;
  std::string_view restore;
};

// Left to right: minimize, maximize/restore, close; hit rectangles 20 × 26
// around centres 21 points apart in a 55 × 26 strip.
struct WindowButtonGeometry {
  WindowButton kind;
  Vec2 centre;
  Rect hit;
};
std::array<WindowButtonGeometry, 3> window_button_layout(Rect strip);
Colour window_button_colour(WindowButton kind, bool active, bool pressed);
// What a button asks of the window (close asks nothing: the caller decides).
std::optional<WindowCommand> window_button_command(WindowButton kind, bool maximized);

// Draws the strip at the region's top-left corner; true when close was
// activated. `active` is the window's focus (viewport_is_focused).
bool window_controls_show(Region& region, const WindowChromeColors& colours, bool maximized, bool active,
                          const WindowControlLabels& labels);

void root_window_hairline_paint(KitContext& ctx);

enum class ResizeDirection : std::uint8_t { north, south, east, west, north_west, north_east, south_west, south_east };
// The zone under p in a window of the screen rectangle: 12-point corner
// squares first, then 7-point edge bands.
std::optional<ResizeDirection> resize_zone_at(Rect screen, Vec2 p);
WindowCommand begin_resize_command(ResizeDirection direction);
runtime::CursorIcon resize_cursor(ResizeDirection direction);

using ResizeCallback = void (*)(void* user, ResizeDirection direction);
// Sets the cursor over a zone and, on a primary press, starts the resize
// (through the callback when given, else a window command). `interacting`:
// a widget holds the pointer this frame.
void root_window_resize_edges(KitContext& ctx, bool interacting = false, ResizeCallback callback = nullptr,
                              void* user = nullptr);

}  // namespace orvix_kit::components

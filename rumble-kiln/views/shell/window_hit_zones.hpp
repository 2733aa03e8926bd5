#pragma once
// Where the undecorated main window can be moved and resized, as the last
// frame drew it: the title bar's empty space (the drag zone, minus the
// widgets drawn over it) and the resize bands along the window's edges (minus
// the window controls). The shell records the zones at the end of every
// frame's final pass; the window layer answers its native hit test from them
// between frames, so a press on empty bar space moves the window and a press
// on an edge resizes it, while everything else reaches the frame.
//
// Coordinates are the kit's points, relative to the window's top-left corner
// (the window layer divides native pixels by the frame's pixels per point).
// GUI thread only: the zones live in the kit context's memory.
#include <array>
#include <cstdint>
#include <optional>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/geometry.hpp"

namespace rumble_kiln::views::shell {

using orvix_kit::runtime::Rect;

enum class WindowHit : std::uint8_t {
  none,  // the frame handles the point itself
  drag,  // empty title bar space: the window manager moves the window
  resize_n,
  resize_s,
  resize_e,
  resize_w,
  resize_nw,
  resize_ne,
  resize_sw,
  resize_se,
};

// Widgets drawn over the drag zone that keep their own presses (the brand
// mark, the menu bar, the window controls).
inline constexpr std::size_t kMaxHitExclusions = 8;

struct ShellHitZones {
  Rect window;               // the whole window
  std::optional<Rect> drag;  // none in the embedded editor
  std::array<Rect, kMaxHitExclusions> exclusions{};
  std::uint8_t exclusion_count = 0;
  // The window controls: no resize band reaches into them.
  std::optional<Rect> controls;
  // False while maximized or fullscreen, and in the embedded editor.
  bool resizable = true;
};

// What a press at (x, y) means: resize bands first (12-point corner squares,
// then 7-point edge bands; never over the controls), then the drag zone
// outside every exclusion, else none. A point outside the window is none.
WindowHit shell_window_hit_test(const ShellHitZones& zones, float x, float y);

// The zones of the last frame's final pass (none before the first frame).
std::optional<ShellHitZones> shell_hit_zones_load(const orvix_kit::runtime::KitContext& ctx);
void shell_hit_zones_store(orvix_kit::runtime::KitContext& ctx, const ShellHitZones& zones);

}  // namespace rumble_kiln::views::shell

#pragma once
// The standalone program's native window: SDL2 with an OpenGL 3 context
// and Dear ImGui's OpenGL3 renderer, driving one kit context. It builds the
// frame input from SDL's events, reports the window's state, shows the
// frame's cursor, carries out the frame's window requests and output
// commands, re-uploads the font atlas when it changes, and sleeps until an
// event, a wake-up from another thread or a requested repaint.
//
// Move and resize of the undecorated window go through SDL's hit test,
// which the application answers from the last frame's zones; SDL hands the
// press to the window manager before the frame sees it.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "rumble-kiln/standalone/after_frame.hpp"
#include "rumble-kiln/standalone/window_icon.hpp"

namespace rumble_kiln::shell::standalone {

struct NativeWindowOptions {
  std::string title;
  rt::Vec2 inner_size;      // points
  rt::Vec2 min_inner_size;  // points
  std::string app_id;       // WM_CLASS on X11, the app id on Wayland
  std::optional<DecodedIcon> icon;
};

// What a point of the window does when the primary button goes down there.
enum class HitZone : std::uint8_t {
  normal,  // the press reaches the frame
  drag,    // moves the window
  resize_north,
  resize_south,
  resize_east,
  resize_west,
  resize_north_west,
  resize_north_east,
  resize_south_west,
  resize_south_east,
};

// The application object the loop drives. GUI thread only.
class NativeApp {
 public:
  virtual ~NativeApp() = default;
  // One pass of a frame (the kit's build function).
  virtual void frame(rt::Region& root) = 0;
  // The window requests of the frame just drawn (drained each frame).
  virtual AppWindowRequests take_window_requests() { return {}; }
  // The zone under a point in window points, from the last frame drawn.
  virtual HitZone hit_test(rt::Vec2) { return HitZone::normal; }
};

// What the factory gets: the kit context, which already has the fonts and
// the window, and a wake-up any thread may call to have a frame drawn.
struct CreationContext {
  rt::KitContext& ctx;
  std::function<void()> wake;
};
using AppCreator = std::function<std::unique_ptr<NativeApp>(CreationContext&)>;

struct EventLoopOptions {
  // The kit's memory file; empty keeps persisted entries in memory only.
  std::filesystem::path memory_file;
  // For window tests only: when set, widgets keep their accessibility
  // records and the loop replaces this file with the records of each frame
  // it shows (the kit's text form), so a test can find controls where the
  // layout put them.
  std::filesystem::path accessibility_file;
};

// Opens the window, calls `creator` once, runs frames until the window
// closes, then drops the application object before anything else goes.
// The error sentence when no display, window or drawing context can start.
rk::expected<void, std::string> run_native(std::string_view app_name, const NativeWindowOptions& options,
                                           const AppCreator& creator, const EventLoopOptions& loop = {});

// The video drivers worth trying for these display variables (x11 for
// DISPLAY, then wayland for WAYLAND_DISPLAY), so SDL never falls back to a
// driver that shows nothing.
std::vector<std::string> usable_video_drivers(const char* display, const char* wayland_display);

}  // namespace rumble_kiln::shell::standalone

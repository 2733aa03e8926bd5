#pragma once
// The standalone program's window: the options it opens with, the factory
// that builds the App inside the event loop, and the call the entry point
// makes to open the main window.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/expected.hpp"
#include "rumble-kiln/standalone/native_window.hpp"
#include "rumble-kiln/application/frame/frame.hpp"

namespace rumble_kiln::shell::standalone {

inline constexpr const char* kAppName = "Rumble Kiln";
inline constexpr const char* kAppId = "com.velmorasoftware.rumble-kiln";

// Title "Rumble Kiln", 1180 x 760 points, at least 940 x 620, the desktop
// id, and the icon when it decoded.
NativeWindowOptions native_window_options(std::optional<DecodedIcon> icon);

// The zone under a point from the last frame the App drew.
using HitZoneQuery = std::function<HitZone(const rt::KitContext& ctx, rt::Vec2 point)>;
// The shell's answer from the zones its last frame recorded (normal before
// the first frame).
HitZone shell_hit_zone(const rt::KitContext& ctx, rt::Vec2 point);

// The factory the event loop calls once: the App on the toolkit's context,
// its repaint target the loop's wake-up.
std::unique_ptr<NativeApp> app_creator(CreationContext& creation);

// Decodes the icon, builds the options and runs the window until it closes
// (the App released by then); the error sentence when it cannot start.
rk::expected<void, std::string> open_main_window();

}  // namespace rumble_kiln::shell::standalone

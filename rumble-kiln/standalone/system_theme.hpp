#pragma once
// The desktop's light or dark preference, from the XDG desktop portal's
// "org.freedesktop.appearance" "color-scheme" setting on the session bus
// (SDL 2 reports none). Unknown when there is no bus, no portal or no
// preference; the kit reads unknown as dark.
#include <cstdint>
#include <optional>

#include "orvix-kit/runtime/input.hpp"

namespace rumble_kiln::shell::standalone {

// 1 prefers dark, 2 prefers light, anything else (0: no preference) is
// unknown.
orvix_kit::runtime::SystemTheme theme_from_color_scheme(std::optional<std::uint32_t> scheme);

// Asks the portal once, waiting at most timeout_ms for its answer. Blocking:
// call it off the GUI thread.
orvix_kit::runtime::SystemTheme read_desktop_theme(int timeout_ms = 1000);

}  // namespace rumble_kiln::shell::standalone

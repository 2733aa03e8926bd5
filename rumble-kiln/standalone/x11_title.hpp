#pragma once
// The window title as UTF-8 on X11. SDL 2.26 writes _NET_WM_NAME only when
// LC_CTYPE is a UTF-8 locale, so under LC_ALL=C a title such as
// "Studio DI — Rumble Kiln" would never reach the window manager intact.
// This writes the property itself, in UTF-8, whatever the locale.
#include <SDL2/SDL.h>

#include <string>

namespace rumble_kiln::shell::standalone {

// Sets the title through SDL and, on X11, _NET_WM_NAME and WM_NAME as
// UTF8_STRING.
void set_window_title_utf8(SDL_Window* window, const std::string& title);

}  // namespace rumble_kiln::shell::standalone

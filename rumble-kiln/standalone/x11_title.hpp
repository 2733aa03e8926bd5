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

// Hands the window to an X11 window manager for a move with the primary
// button held, as a drag on a title bar does (_NET_WM_MOVERESIZE); the move
// is counted from the pointer at root coordinates (x, y). False when the
// window is not an X11 one.
bool begin_x11_window_move(SDL_Window* window, int root_x, int root_y);

}  // namespace rumble_kiln::shell::standalone

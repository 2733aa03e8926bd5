/*
 * Sets the title through SDL first and then replaces the X11 title properties with the same text
 * as UTF-8; in the reverse order SDL would overwrite them. On other window systems SDL's title
 * stands.
 */
#include "rumble-kiln/standalone/x11_title.hpp"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace rumble_kiln::shell::standalone {

void set_window_title_utf8(SDL_Window* window, const std::string& title) {
  SDL_SetWindowTitle(window, title.c_str());
  SDL_SysWMinfo info;
  // SDL fills the struct in only when it carries the caller's version.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // WM_NAME too: SDL writes its UTF-8 bytes there as Latin-1 text.
  for (const Atom name : {XInternAtom(display, "_NET_WM_NAME", False), XA_WM_NAME}) {
    XChangeProperty(display, info.info.x11.window, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  }
  XFlush(display);
}

}  // namespace rumble_kiln::shell::standalone

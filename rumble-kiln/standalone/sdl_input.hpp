#pragma once
// SDL2 events into the kit's frame input: keys in the kit's enum (Command
// with Ctrl), committed text, input-method pre-edit and commit, pointer
// buttons and motion, wheel lines; the window facts a frame needs; and the
// nearest SDL cursor for each of the kit's cursor icons. Pure translation:
// nothing here needs a display.
#include <SDL2/SDL.h>

#include <optional>
#include <vector>

#include "orvix-kit/runtime/input.hpp"

namespace rumble_kiln::shell::standalone {

namespace rt = orvix_kit::runtime;

// The kit key of an SDL key code (layout-mapped, unshifted); none for keys
// the kit does not know. The keypad's digits, operators and Enter count as
// their main-block keys.
std::optional<rt::Key> key_from_sdl(SDL_Keycode code);

// Ctrl also sets Command (the platform's command modifier on Linux).
rt::Modifiers modifiers_from_sdl(Uint16 mod);

// The SDL cursor nearest the kit's icon (SDL has no grab cursors: an open
// hand for grab, the four-way move arrow for grabbing).
SDL_SystemCursor sdl_cursor_for(rt::CursorIcon icon);

// Collects the events of one frame for the kit. Coordinates are in SDL
// window coordinates, which are the kit's points.
class FrameEventCollector {
 public:
  // Adds what the event means for the frame; true when it is something a
  // frame must be drawn for (input or a change of the window).
  bool add(const SDL_Event& event, Uint32 window_id);
  // A press and release that SDL's hit test kept from the application (a
  // click on the drag zone), so the frame still sees clicks and
  // double-clicks there.
  void add_hidden_click(rt::Vec2 pos, rt::Modifiers modifiers);

  // The window asked to close since the last take.
  bool close_requested() const { return close_requested_; }
  // The events so far; the collector starts the next frame empty (the close
  // request included).
  std::vector<rt::InputEvent> take_events();

  // Modifiers held after the last key or pointer event.
  rt::Modifiers modifiers() const { return modifiers_; }

 private:
  std::vector<rt::InputEvent> events_;
  rt::Modifiers modifiers_;
  bool composing_ = false;
  bool close_requested_ = false;
};

}  // namespace rumble_kiln::shell::standalone

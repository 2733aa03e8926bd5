/*
 * Translates SDL's keys, modifiers, cursors and events into the kit's types and gathers one
 * frame's input in order. The event loop feeds each SDL event to add(), whose result says whether
 * a frame is needed, and then empties the collector with take_events(). Composition state and held
 * modifiers outlive that call, because an input-method composition or a held key can span several
 * frames. The close request does not, so it has to be read before the events are taken.
 */
#include "rumble-kiln/standalone/sdl_input.hpp"

#include <utility>

namespace rumble_kiln::shell::standalone {

using rt::Key;

namespace {

// Relies on the kit's enum keeping A to Z, Num0 to Num9 and F1 to F24 in unbroken order. With
// SDLK_c the offset is 2, which lands on Key::C.
Key offset_key(Key first, int offset) { return static_cast<Key>(static_cast<int>(first) + offset); }

std::optional<rt::PointerButton> button_from_sdl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return rt::PointerButton::primary;
    case SDL_BUTTON_RIGHT: return rt::PointerButton::secondary;
    case SDL_BUTTON_MIDDLE: return rt::PointerButton::middle;
    case SDL_BUTTON_X1: return rt::PointerButton::extra1;
    case SDL_BUTTON_X2: return rt::PointerButton::extra2;
    default: return std::nullopt;
  }
}

}  // namespace

// The contiguous runs are mapped by offset first and the rest one by one. SDL's codes for F1 to
// F12 and F13 to F24 are two separate runs, so they need two ranges.
std::optional<Key> key_from_sdl(SDL_Keycode code) {
  if (code >= SDLK_a && code <= SDLK_z) return offset_key(Key::A, code - SDLK_a);
  if (code >= SDLK_0 && code <= SDLK_9) return offset_key(Key::Num0, code - SDLK_0);
  if (code >= SDLK_F1 && code <= SDLK_F12) return offset_key(Key::F1, code - SDLK_F1);
  if (code >= SDLK_F13 && code <= SDLK_F24) return offset_key(Key::F13, code - SDLK_F13);
  // The keypad run starts at 1, and SDL places keypad 0 after keypad 9, so 0 has its own case
  // below. Keypad 7 is offset 6 from keypad 1 and gives Num7.
  if (code >= SDLK_KP_1 && code <= SDLK_KP_9) return offset_key(Key::Num1, code - SDLK_KP_1);
  switch (code) {
    case SDLK_KP_0: return Key::Num0;
    case SDLK_BACKQUOTE: return Key::Backtick;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return Key::Minus;
    case SDLK_EQUALS:
    case SDLK_KP_EQUALS: return Key::Equals;
    case SDLK_PLUS:
    case SDLK_KP_PLUS: return Key::Plus;
    case SDLK_LEFTBRACKET: return Key::OpenBracket;
    case SDLK_RIGHTBRACKET: return Key::CloseBracket;
    case '{': return Key::OpenCurlyBracket;
    case '}': return Key::CloseCurlyBracket;
    case SDLK_BACKSLASH: return Key::Backslash;
    case '|': return Key::Pipe;
    case SDLK_SEMICOLON: return Key::Semicolon;
    case SDLK_COLON: return Key::Colon;
    case SDLK_QUOTE: return Key::Quote;
    case SDLK_COMMA:
    case SDLK_KP_COMMA: return Key::Comma;
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD: return Key::Period;
    case SDLK_SLASH:
    case SDLK_KP_DIVIDE: return Key::Slash;
    case SDLK_QUESTION: return Key::Questionmark;
    case SDLK_EXCLAIM: return Key::Exclamationmark;
    case SDLK_DOWN: return Key::ArrowDown;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    default: return std::nullopt;
  }
}

// The KMOD masks cover the left and right key together, so either side sets the flag. The GUI key,
// Caps Lock and Num Lock set nothing.
rt::Modifiers modifiers_from_sdl(Uint16 mod) {
  rt::Modifiers m;
  m.alt = (mod & KMOD_ALT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.command = m.ctrl;
  return m;
}

SDL_SystemCursor sdl_cursor_for(rt::CursorIcon icon) {
  switch (icon) {
    case rt::CursorIcon::arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case rt::CursorIcon::pointing_hand:
    case rt::CursorIcon::grab: return SDL_SYSTEM_CURSOR_HAND;
    case rt::CursorIcon::grabbing: return SDL_SYSTEM_CURSOR_SIZEALL;
    case rt::CursorIcon::text: return SDL_SYSTEM_CURSOR_IBEAM;
    case rt::CursorIcon::resize_horizontal:
    case rt::CursorIcon::resize_east:
    case rt::CursorIcon::resize_west: return SDL_SYSTEM_CURSOR_SIZEWE;
    case rt::CursorIcon::resize_vertical:
    case rt::CursorIcon::resize_north:
    case rt::CursorIcon::resize_south: return SDL_SYSTEM_CURSOR_SIZENS;
    case rt::CursorIcon::resize_nw_se: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case rt::CursorIcon::resize_ne_sw: return SDL_SYSTEM_CURSOR_SIZENESW;
  }
  // Reached only by a value outside the listed icons. The switch has no default, so a compiler can
  // warn when an icon is added without a cursor.
  return SDL_SYSTEM_CURSOR_ARROW;
}

// Returning false means no frame is needed for the event. Returning true does not imply that an
// event was queued: a resize or an unmapped key asks for a frame and adds nothing to the list.
bool FrameEventCollector::add(const SDL_Event& event, Uint32 window_id) {
  switch (event.type) {
    case SDL_QUIT: close_requested_ = true; return true;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != window_id) return false;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: close_requested_ = true; return true;
        // Tells the kit that the pointer is no longer over the window, since no further motion
        // event would say so.
        case SDL_WINDOWEVENT_LEAVE: events_.emplace_back(rt::PointerGoneEvent{}); return true;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_HIT_TEST:
        case SDL_WINDOWEVENT_TAKE_FOCUS: return false;
        default:  // shown, exposed, resized, state and focus changes
          return true;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool pressed = event.type == SDL_KEYDOWN;
      // Stored before the key lookup, so pressing Shift alone, which has no kit key, still updates
      // the held modifiers.
      modifiers_ = modifiers_from_sdl(event.key.keysym.mod);
      const std::optional<Key> key = key_from_sdl(event.key.keysym.sym);
      if (!key) return true;
      events_.emplace_back(rt::KeyEvent{*key, pressed, event.key.repeat != 0, modifiers_});
      // Copy and cut are added after the key event, on presses only, and auto-repeat presses count
      // too. Ctrl+C therefore yields a C press followed by a copy.
      if (pressed && modifiers_.ctrl && *key == Key::C) events_.emplace_back(rt::CopyEvent{});
      if (pressed && modifiers_.ctrl && *key == Key::X) events_.emplace_back(rt::CutEvent{});
      return true;
    }
    case SDL_TEXTEDITING: {
      const std::string text = event.edit.text;
      // An empty pre-edit matters only when it ends a composition; otherwise there is nothing to
      // clear and no frame is drawn.
      if (text.empty() && !composing_) return false;
      composing_ = !text.empty();
      events_.emplace_back(rt::ImePreeditEvent{text});
      return true;
    }
    case SDL_TEXTINPUT:
      // Text that ends a composition is the input method's commit.
      if (std::exchange(composing_, false)) {
        // The exchange has already cleared the composing flag, so the next text input without a
        // new pre-edit is plain text again.
        events_.emplace_back(rt::ImeCommitEvent{event.text.text});
      } else {
        events_.emplace_back(rt::TextEvent{event.text.text});
      }
      return true;
    case SDL_MOUSEMOTION:
      if (event.motion.windowID != window_id) return false;
      events_.emplace_back(
          rt::PointerMovedEvent{{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)}});
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.windowID != window_id) return false;
      const auto button = button_from_sdl(event.button.button);
      // A button the kit has no name for is dropped without asking for a frame.
      if (!button) return false;
      // SDL's mouse button events carry no modifiers, so they are read from SDL's current keyboard
      // state.
      events_.emplace_back(
          rt::PointerButtonEvent{{static_cast<float>(event.button.x), static_cast<float>(event.button.y)},
                                 *button,
                                 event.type == SDL_MOUSEBUTTONDOWN,
                                 modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()))});
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.windowID != window_id) return false;
      float x = event.wheel.preciseX;
      float y = event.wheel.preciseY;
      // A flipped wheel reports inverted values, and negating them restores the usual direction. A
      // flipped (1, 2.5) becomes (-1, -2.5) here and is queued as (1, -2.5) after the horizontal
      // sign change below.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        x = -x;
        y = -y;
      }
      // SDL counts right as positive; the kit, like X11's buttons 6 and 7,
      // counts left as positive.
      events_.emplace_back(
          rt::WheelEvent{{-x, y}, rt::WheelUnit::lines, modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()))});
      return true;
    }
    default: return false;
  }
}

// The move comes first so that the pointer is already at the position when the press arrives.
// Press and release land in the same frame.
void FrameEventCollector::add_hidden_click(rt::Vec2 pos, rt::Modifiers modifiers) {
  events_.emplace_back(rt::PointerMovedEvent{pos});
  events_.emplace_back(rt::PointerButtonEvent{pos, rt::PointerButton::primary, true, modifiers});
  events_.emplace_back(rt::PointerButtonEvent{pos, rt::PointerButton::primary, false, modifiers});
}

// The exchange leaves an empty list behind, so no event is delivered twice.
std::vector<rt::InputEvent> FrameEventCollector::take_events() {
  close_requested_ = false;
  return std::exchange(events_, {});
}

}  // namespace rumble_kiln::shell::standalone

// SDL events into the kit's frame input, and the kit's cursors in SDL.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rumble-kiln/standalone/sdl_input.hpp"

namespace rumble_kiln::shell::standalone {
namespace {

using rt::Key;

// Collects each kit key that some SDL code maps to, then names those left over. A new kit key
// without a mapping shows up by name in the failure.
TEST(SdlKeys, every_kit_key_that_sdl_can_produce_is_reachable) {
  // Every key code SDL has: one per scan code, plus the printable ASCII
  // characters layouts put on keys and the ASCII control keys.
  std::set<Key> reached;
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    // Goes through SDL's key map, which gives the character codes of letters, digits and
    // punctuation.
    if (auto key = key_from_sdl(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)))) reached.insert(*key);
    // Builds the code straight from the scan code, which covers keys without a character, such as
    // the arrows and function keys, whatever the layout says.
    if (auto key = key_from_sdl(SDL_SCANCODE_TO_KEYCODE(scancode))) reached.insert(*key);
  }
  // Characters such as '{', '|' and '?' need Shift on many layouts, so the scan code loop may not
  // produce them.
  for (int c = 0; c < 128; ++c) {
    if (auto key = key_from_sdl(c)) reached.insert(*key);
  }
  std::string missing;
  // Walks the enum by number, so the missing names come out in enum order and can be compared as
  // one string.
  for (std::size_t i = 0; i < rt::kKeyCount; ++i) {
    const auto key = static_cast<Key>(i);
    if (!reached.contains(key)) missing += std::string(rt::key_name(key)) + " ";
  }
  // SDL 2 has no key codes beyond F24.
  EXPECT_EQ(missing, "F25 F26 F27 F28 F29 F30 F31 F32 F33 F34 F35 ");
}

// Samples both ends of the mapped runs, the keypad and the single cases. Keypad 0 and 7 take
// different paths: 0 has its own case, while 7 is reached by offset. The last three codes have no
// kit key and must give none.
TEST(SdlKeys, layout_keys_keypad_and_unknown_codes) {
  const struct {
    SDL_Keycode code;
    std::optional<Key> key;
  } cases[] = {
      {SDLK_a, Key::A},
      {SDLK_z, Key::Z},
      {SDLK_0, Key::Num0},
      {SDLK_KP_7, Key::Num7},
      {SDLK_KP_0, Key::Num0},
      {SDLK_KP_ENTER, Key::Enter},
      {SDLK_RETURN, Key::Enter},
      {SDLK_PLUS, Key::Plus},
      {SDLK_EQUALS, Key::Equals},
      {'{', Key::OpenCurlyBracket},
      {SDLK_F24, Key::F24},
      {SDLK_ESCAPE, Key::Escape},
      {SDLK_LCTRL, std::nullopt},
      {SDLK_CAPSLOCK, std::nullopt},
      {SDLK_VOLUMEUP, std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the SDL key in a failure, since the loop shares one expectation among all cases.
    SCOPED_TRACE(SDL_GetKeyName(c.code));
    EXPECT_EQ(key_from_sdl(c.code), c.key);
  }
}

// Checks left and right Ctrl separately because each has its own bit in SDL's mask.
TEST(SdlKeys, ctrl_is_also_command_and_super_is_neither) {
  EXPECT_EQ(modifiers_from_sdl(KMOD_LCTRL), rt::Modifiers::command_key());
  EXPECT_EQ(modifiers_from_sdl(KMOD_RCTRL), rt::Modifiers::command_key());
  // Mixes a left and a right modifier, which must set Shift and Alt and leave Ctrl and Command
  // off.
  EXPECT_EQ(modifiers_from_sdl(KMOD_LSHIFT | KMOD_RALT), (rt::Modifiers{true, false, true, false, false}));
  // The lock states are often on while typing, so they must not count as modifiers.
  EXPECT_EQ(modifiers_from_sdl(KMOD_LGUI | KMOD_NUM | KMOD_CAPS), rt::Modifiers::none());
}

// Also covers one-sided resize icons, which share the two-headed SDL cursor of their axis.
TEST(SdlCursors, grab_cursors_fall_back_to_the_nearest_system_ones) {
  EXPECT_EQ(sdl_cursor_for(rt::CursorIcon::grab), SDL_SYSTEM_CURSOR_HAND);
  EXPECT_EQ(sdl_cursor_for(rt::CursorIcon::grabbing), SDL_SYSTEM_CURSOR_SIZEALL);
  EXPECT_EQ(sdl_cursor_for(rt::CursorIcon::text), SDL_SYSTEM_CURSOR_IBEAM);
  EXPECT_EQ(sdl_cursor_for(rt::CursorIcon::resize_north), SDL_SYSTEM_CURSOR_SIZENS);
  EXPECT_EQ(sdl_cursor_for(rt::CursorIcon::resize_west), SDL_SYSTEM_CURSOR_SIZEWE);
  EXPECT_EQ(sdl_cursor_for(rt::CursorIcon::resize_nw_se), SDL_SYSTEM_CURSOR_SIZENWSE);
  EXPECT_EQ(sdl_cursor_for(rt::CursorIcon::resize_ne_sw), SDL_SYSTEM_CURSOR_SIZENESW);
}

// An arbitrary window id; events with another id stand for a different window.
constexpr Uint32 kWindow = 7;

// Builds a key event with only the fields the collector reads and the window id filled in; the
// rest stays zero.
SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = kWindow;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}
SDL_Event text_event(Uint32 type, const char* text) {
  SDL_Event e{};
  e.type = type;
  // Typed text and pre-edit text live in different members of SDL's event union, so the type
  // decides which buffer is filled. SDL_strlcpy cuts the text to fit and terminates it.
  if (type == SDL_TEXTINPUT) {
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
  } else {
    SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
  }
  return e;
}
// The window id can be overridden to make an event that this window must ignore.
SDL_Event window_event(Uint8 what, Uint32 window = kWindow) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = what;
  return e;
}

// Turns the queue into one line, so a single comparison checks kinds, order and contents together.
// Events are separated by a space, and presses and releases are marked + and -.
std::string describe(const std::vector<rt::InputEvent>& events) {
  std::string out;
  for (const auto& event : events) {
    if (!out.empty()) out += ' ';
    if (const auto* k = std::get_if<rt::KeyEvent>(&event)) {
      out += std::string(k->pressed ? "+" : "-") + std::string(rt::key_name(k->key)) + (k->repeat ? "(r)" : "") +
             (k->modifiers.command ? "[cmd]" : "") + (k->modifiers.shift ? "[shift]" : "");
    } else if (const auto* t = std::get_if<rt::TextEvent>(&event)) {
      out += "text:" + t->text;
    } else if (const auto* p = std::get_if<rt::ImePreeditEvent>(&event)) {
      out += "preedit:" + p->text;
    } else if (const auto* c = std::get_if<rt::ImeCommitEvent>(&event)) {
      out += "commit:" + c->text;
    } else if (std::holds_alternative<rt::CopyEvent>(event)) {
      out += "copy";
    } else if (std::holds_alternative<rt::CutEvent>(event)) {
      out += "cut";
    } else if (const auto* m = std::get_if<rt::PointerMovedEvent>(&event)) {
      out += "move@" + std::to_string(int(m->pos.x)) + "," + std::to_string(int(m->pos.y));
    } else if (const auto* b = std::get_if<rt::PointerButtonEvent>(&event)) {
      // The button is printed as its number in the kit's enum, so the primary button reads button0
      // and the secondary button1.
      out += std::string(b->pressed ? "+" : "-") + "button" + std::to_string(int(b->button)) + "@" +
             std::to_string(int(b->pos.x)) + "," + std::to_string(int(b->pos.y));
    } else if (const auto* w = std::get_if<rt::WheelEvent>(&event)) {
      // std::to_string prints floats with six decimals, which is why the expected wheel text reads
      // 2.500000.
      out += "wheel " + std::to_string(w->delta.x) + "," + std::to_string(w->delta.y);
    } else if (std::holds_alternative<rt::PointerGoneEvent>(event)) {
      out += "gone";
    }
  }
  return out;
}

// Follows five key events through the queue. Ctrl+C and a repeated Ctrl+X add copy and cut, the
// release of X adds neither, and Shift+C stays an ordinary key press.
TEST(FrameEvents, keys_carry_repeat_and_modifiers_and_ctrl_c_x_also_copy_and_cut) {
  FrameEventCollector c;
  EXPECT_TRUE(c.add(key_event(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL), kWindow));
  c.add(key_event(SDL_KEYDOWN, SDLK_x, KMOD_RCTRL, true), kWindow);
  c.add(key_event(SDL_KEYUP, SDLK_x, KMOD_NONE), kWindow);
  c.add(key_event(SDL_KEYDOWN, SDLK_c, KMOD_LSHIFT), kWindow);
  EXPECT_TRUE(c.add(key_event(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT), kWindow)) << "a modifier change is drawn";
  // The final Shift press is absent because it has no kit key.
  EXPECT_EQ(describe(c.take_events()), "+C[cmd] copy +X(r)[cmd] cut -X +C[shift]");
  // The held modifiers come from that Shift press and remain after the events have been taken.
  EXPECT_EQ(c.modifiers(), (rt::Modifiers{false, false, true, false, false}));
}

// Runs a committed composition and an abandoned one with plain text around them, so a composing
// flag left set would turn "b" or "c" into a commit.
TEST(FrameEvents, composition_is_preedit_then_commit_and_plain_text_is_text) {
  FrameEventCollector c;
  c.add(text_event(SDL_TEXTINPUT, "a"), kWindow);
  // The text input before this did not start a composition, so the empty pre-edit is ignored.
  EXPECT_FALSE(c.add(text_event(SDL_TEXTEDITING, ""), kWindow)) << "no composition to end";
  c.add(text_event(SDL_TEXTEDITING, "ni"), kWindow);
  c.add(text_event(SDL_TEXTEDITING, "你"), kWindow);
  c.add(text_event(SDL_TEXTINPUT, "你"), kWindow);
  c.add(text_event(SDL_TEXTINPUT, "b"), kWindow);
  c.add(text_event(SDL_TEXTEDITING, "x"), kWindow);
  c.add(text_event(SDL_TEXTEDITING, ""), kWindow);  // composition abandoned
  c.add(text_event(SDL_TEXTINPUT, "c"), kWindow);
  EXPECT_EQ(describe(c.take_events()), "text:a preedit:ni preedit:你 commit:你 text:b preedit:x preedit: text:c");
}

// Queues one event of each pointer kind for this window, then checks that the same kinds from
// another window leave no trace.
TEST(FrameEvents, pointer_wheel_and_window_events_of_this_window_only) {
  FrameEventCollector c;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = kWindow;
  motion.motion.x = 30;
  motion.motion.y = 40;
  c.add(motion, kWindow);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.windowID = kWindow;
  press.button.button = SDL_BUTTON_RIGHT;
  press.button.x = 31;
  press.button.y = 41;
  c.add(press, kWindow);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  // The wheel code reads the precise fields, so the integer ones can stay zero.
  wheel.wheel.windowID = kWindow;
  wheel.wheel.preciseX = 1.0f;
  wheel.wheel.preciseY = 2.5f;
  c.add(wheel, kWindow);
  // Sends the same amounts again as a flipped wheel; both signs must come out opposite to the
  // first event.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  c.add(wheel, kWindow);
  motion.motion.windowID = kWindow + 1;
  EXPECT_FALSE(c.add(motion, kWindow));
  EXPECT_FALSE(c.add(window_event(SDL_WINDOWEVENT_CLOSE, kWindow + 1), kWindow));
  EXPECT_FALSE(c.close_requested());
  EXPECT_TRUE(c.add(window_event(SDL_WINDOWEVENT_LEAVE), kWindow));
  // One call must expand to a move, a press and a release at the same point.
  c.add_hidden_click({5.0f, 6.0f}, rt::Modifiers::none());
  EXPECT_EQ(describe(c.take_events()),
            "move@30,40 +button1@31,41 wheel -1.000000,2.500000 wheel 1.000000,-2.500000 gone move@5,6 "
            "+button0@5,6 -button0@5,6");
}

// Checks both sources of a close request, the window's own event and SDL_QUIT, with a take in
// between.
TEST(FrameEvents, a_close_request_lasts_until_the_frame_takes_it) {
  FrameEventCollector c;
  EXPECT_TRUE(c.add(window_event(SDL_WINDOWEVENT_CLOSE), kWindow));
  EXPECT_TRUE(c.close_requested());
  // An exposed window needs drawing, but that must not clear the pending close request.
  EXPECT_TRUE(c.add(window_event(SDL_WINDOWEVENT_EXPOSED), kWindow));
  // Moving the window changes nothing inside it, so no frame is asked for.
  EXPECT_FALSE(c.add(window_event(SDL_WINDOWEVENT_MOVED), kWindow));
  c.take_events();
  EXPECT_FALSE(c.close_requested());
  // A quit event names no window, so it counts whatever id is passed.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  c.add(quit, kWindow);
  EXPECT_TRUE(c.close_requested());
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone

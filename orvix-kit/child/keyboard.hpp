#pragma once
// Keys and text of the X11 child window: turns KeyPress/KeyRelease (a key
// code and the X modifier mask) into the kit's key, text, copy and cut
// events, through the server's keymap (xkbcommon, loaded at run time) and
// the compose table of the user's locale. Used on the editor thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "orvix-kit/child/libraries.hpp"
#include "orvix-kit/runtime/input.hpp"

namespace orvix_kit::child {

inline constexpr const char* kKeymapUnavailable = "X11 keyboard keymap is unavailable";

class X11Keyboard {
 public:
  X11Keyboard(X11Keyboard&& other) noexcept;
  X11Keyboard& operator=(X11Keyboard&& other) noexcept;
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;
  ~X11Keyboard();

  bool has_compose() const { return compose_state_ != nullptr; }
  // Whether some key code has a press not followed by its release.
  bool holds_keys() const;

 private:
  friend rk::expected<X11Keyboard, std::string> build_x11_keyboard();
  friend rk::expected<X11Keyboard, std::string> build_x11_keyboard_from_names(const XkbLibrary*, const char*,
                                                                              const char*, const char*);
  friend void translate_key(X11Keyboard&, std::uint16_t, std::uint8_t, bool, std::vector<runtime::InputEvent>&);
  friend void release_held_keys(X11Keyboard&, std::vector<runtime::InputEvent>&);
  friend void release_keys_up(X11Keyboard&, const std::uint8_t (&)[32], std::vector<runtime::InputEvent>&);
  X11Keyboard(const XkbLibrary* xkb, xkb_context* context, xkb_keymap* keymap, xkb_state* state);
  void attach_compose(const char* locale);
  void release();

  const XkbLibrary* xkb_ = nullptr;
  std::array<std::optional<runtime::Key>, 256> held_{};
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  xkb_compose_table* compose_table_ = nullptr;
  xkb_compose_state* compose_state_ = nullptr;
};

// The keymap of the X server's core keyboard (a short connection of its own,
// display from the environment) with the locale's compose table.
rk::expected<X11Keyboard, std::string> build_x11_keyboard();

// A keymap compiled from rule names (layout "us", variant "intl", …) with
// the given compose locale (null: from the environment), for use without an
// X server, through `xkb` (normally xkb_library(); null when the libraries
// are missing, which makes the keymap unavailable).
rk::expected<X11Keyboard, std::string> build_x11_keyboard_from_names(const XkbLibrary* xkb, const char* layout,
                                                                     const char* variant,
                                                                     const char* compose_locale = nullptr);

// The compose locale: the first set and non-empty of LC_ALL, LC_CTYPE and
// LANG, else "C.UTF-8".
std::string compose_locale_from_environment();

// The kit key of a keysym: the navigation and editing keys (keypad forms
// included), F1 to F35, else the key named by the keysym's character.
std::optional<runtime::Key> key_for_keysym(const XkbLibrary& xkb, xkb_keysym_t keysym);

// The kit key a character names (letters either case, digits, punctuation,
// space), if any.
std::optional<runtime::Key> key_for_character(char32_t character);

// Appends the key, copy/cut and text events of one X key event.
void translate_key(X11Keyboard& keyboard, std::uint16_t state, std::uint8_t keycode, bool pressed,
                   std::vector<runtime::InputEvent>& events);

// Appends a release for every held key (code order) and resets composing.
void release_held_keys(X11Keyboard& keyboard, std::vector<runtime::InputEvent>& events);

// Appends a release for every held key whose code is up in `keys_down` (the
// server's keyboard state, one bit per key code as QueryKeymap reports it),
// in code order. A host that relays key presses but not their releases
// leaves keys that look held; only a press without a release while the key
// is really down (the server's auto-repeat) keeps one held.
void release_keys_up(X11Keyboard& keyboard, const std::uint8_t (&keys_down)[32],
                     std::vector<runtime::InputEvent>& events);

// The kit modifiers of an X modifier mask (Control doubles as command).
runtime::Modifiers modifiers_from_x_mask(std::uint16_t mask);

}  // namespace orvix_kit::child

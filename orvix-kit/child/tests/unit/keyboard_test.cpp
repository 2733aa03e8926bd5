// Keyboard translation with keymaps compiled from names: no X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "orvix-kit/child/keyboard.hpp"

namespace orvix_kit::child {
namespace {

using runtime::InputEvent;
using runtime::Key;

// X key codes of a pc105 keyboard (evdev codes + 8).
constexpr std::uint8_t kShiftL = 50, kDigit1 = 10, kKeyE = 26, kKeyC = 54, kKeyX = 53, kKeyV = 55, kBackspace = 22,
                       kKp7 = 79, kKpDecimal = 91, kKp1 = 87, kApostrophe = 48;
constexpr std::uint16_t kShift = 1, kControl = 4;

// One step of a script: press or release a code under a modifier mask.
struct Stroke {
  // The modifiers as they were before this event, which is how X reports them: the press of Shift
  // itself carries 0 and its release carries kShift.
  std::uint16_t state;
  std::uint8_t keycode;
  bool pressed;
};

// What a script reports, in a compact readable form.
std::string describe(const std::vector<InputEvent>& events) {
  // Events are joined by single spaces in the order they were reported, so a comparison also
  // checks the order. A kind not listed here becomes "?" and fails the comparison instead of
  // vanishing.
  std::string out;
  for (const auto& event : events) {
    if (!out.empty()) out += ' ';
    if (const auto* key = std::get_if<runtime::KeyEvent>(&event)) {
      out += std::string(key->pressed ? "+" : "-") + std::string(runtime::key_name(key->key));
      if (key->repeat) out += "(repeat)";
      if (key->modifiers.ctrl) out += "[ctrl]";
      if (key->modifiers.shift) out += "[shift]";
    } else if (const auto* text = std::get_if<runtime::TextEvent>(&event)) {
      out += "text:" + text->text;
    } else if (std::holds_alternative<runtime::CopyEvent>(event)) {
      out += "copy";
    } else if (std::holds_alternative<runtime::CutEvent>(event)) {
      out += "cut";
    } else {
      out += "?";
    }
  }
  return out;
}

struct Case {
  const char* name;
  // The xkb variant of the us layout. Empty takes the plain one; intl is needed where the
  // apostrophe has to be a dead acute.
  const char* variant;
  std::vector<Stroke> strokes;
  const char* expected;
};

TEST(X11Keyboard, translates_scripts_of_key_events) {
  // In the first script the digit goes up with no modifier left, where the keymap alone would say
  // 1; the expected Exclamationmark shows that the key is remembered by its code from the press.
  // Releases made by translate_key carry the repeat mark in these scripts, while the modifiers
  // come from the event's own mask.
  const std::vector<Case> cases = {
      {"shift let go first: the release reports the key of the press",
       "",
       {{0, kShiftL, true}, {kShift, kDigit1, true}, {kShift, kShiftL, false}, {0, kDigit1, false}},
       "+Exclamationmark[shift] text:! -Exclamationmark(repeat)"},
      {"a held key pressed again is a repeat",
       "",
       {{0, kKeyE, true}, {0, kKeyE, true}, {0, kKeyE, false}},
       "+E text:e +E(repeat) text:e -E(repeat)"},
      {"keypad with NumLock off is the navigation block",
       "",
       {{0, kKp7, true}, {0, kKp1, true}, {0, kKpDecimal, true}},
       "+Home +End +Delete"},
      {"backspace gives its key and no text", "", {{0, kBackspace, true}}, "+Backspace"},
      {"control+C copies without text", "", {{kControl, kKeyC, true}}, "+C[ctrl] copy"},
      {"control+X cuts without text", "", {{kControl, kKeyX, true}}, "+X[ctrl] cut"},
      {"control+V does not paste", "", {{kControl, kKeyV, true}}, "+V[ctrl]"},
      {"a release of a key never pressed is nothing", "", {{0, kKeyE, false}}, ""},
      {"dead acute then e composes one character",
       "intl",
       {{0, kApostrophe, true}, {0, kApostrophe, false}, {0, kKeyE, true}},
       "+E text:é"},
  };
  for (const auto& c : cases) {
    // A fresh keyboard for each script keeps held keys and a pending dead key from leaking into
    // the next.
    auto keyboard = build_x11_keyboard_from_names(xkb_library(), "us", c.variant, "en_US.UTF-8");
    ASSERT_TRUE(keyboard.has_value()) << keyboard.error();
    std::vector<InputEvent> events;
    for (const auto& stroke : c.strokes) translate_key(*keyboard, stroke.state, stroke.keycode, stroke.pressed, events);
    EXPECT_EQ(describe(events), c.expected) << c.name;
  }
}

TEST(X11Keyboard, keysyms_map_to_named_keys_and_characters) {
  const XkbLibrary* xkb = xkb_library();
  ASSERT_NE(xkb, nullptr);
  struct Row {
    xkb_keysym_t keysym;
    std::optional<Key> key;
  };
  // The F keys are consecutive keysyms: 0xFFBE + 12 is 0xFFCA for F13, and 0xFFBE + 34 is 0xFFE0,
  // the last. 0xFE20 is what Shift+Tab gives, and 0xFF8D and 0xFF9F are the keypad's Enter and
  // Delete, which share keys with the main block.
  const Row rows[] = {
      {0xFFBE, Key::F1},
      {0xFFCA, Key::F13},
      {0xFFE0, Key::F35},
      {0xFFE1, std::nullopt},  // beyond F35: Shift_L,
                               // which has no
                               // character
      {0xFE20, Key::Tab},
      {0xFF8D, Key::Enter},
      {0xFF9F, Key::Delete},
      {'a', Key::A},
      {'Q', Key::Q},
      {'7', Key::Num7},
      {',', Key::Comma},
      {' ', Key::Space},
      {0x00E9, std::nullopt},  // é names no key
  };
  for (const auto& row : rows) EXPECT_EQ(key_for_keysym(*xkb, row.keysym), row.key) << std::hex << row.keysym;
}

TEST(X11Keyboard, text_with_a_control_character_is_dropped_whole) {
  // Control+Shift leaves text to the filter: no text at all with control held,
  // and a keysym whose text is a control character (Escape, Tab) gives none.
  auto keyboard = build_x11_keyboard_from_names(xkb_library(), "us", "", "C");
  ASSERT_TRUE(keyboard.has_value());
  std::vector<InputEvent> events;
  translate_key(*keyboard, 0, 9 /* Escape */, true, events);
  translate_key(*keyboard, 0, 23 /* Tab */, true, events);
  translate_key(*keyboard, 0, 36 /* Return */, true, events);
  // All three still arrive as keys; only their text, the control characters escape, tab and
  // carriage return, is missing.
  EXPECT_EQ(describe(events), "+Escape +Tab +Enter");
}

TEST(X11Keyboard, release_held_keys_releases_every_held_key_in_code_order) {
  auto keyboard = build_x11_keyboard_from_names(xkb_library(), "us", "", "C");
  ASSERT_TRUE(keyboard.has_value());
  std::vector<InputEvent> events;
  translate_key(*keyboard, 0, kKeyE, true, events);
  translate_key(*keyboard, kShift, kDigit1, true, events);
  translate_key(*keyboard, 0, kBackspace, true, events);
  events.clear();
  release_held_keys(*keyboard, events);
  // Pressed as codes 26, 10, 22 and released as 10, 22, 26. These releases carry no repeat mark,
  // and the digit keeps the name it had under Shift.
  EXPECT_EQ(describe(events), "-Exclamationmark -Backspace -E");
  events.clear();
  // Nothing is held any more, so neither a second sweep nor the late release of e may report a key
  // again.
  release_held_keys(*keyboard, events);
  translate_key(*keyboard, 0, kKeyE, false, events);
  EXPECT_EQ(describe(events), "");
}

TEST(X11Keyboard, missing_libraries_make_the_keymap_unavailable) {
  // Either library missing refuses the pair; building through it reports the sentence.
  EXPECT_EQ(xkb_library_named("libxkbcommon-missing.so.0", "libxkbcommon-x11.so.0"), nullptr);
  // Here the first library opens and the second does not. Both failures are cached under their own
  // file names, so the pair that xkb_library uses is unaffected.
  const XkbLibrary* missing = xkb_library_named("libxkbcommon.so.0", "libxkbcommon-x11-missing.so.0");
  EXPECT_EQ(missing, nullptr);
  // The null table is passed on as it is; the builder has to turn it into an error before using
  // any pointer from it.
  auto keyboard = build_x11_keyboard_from_names(missing, "us", "", "C");
  ASSERT_FALSE(keyboard.has_value());
  EXPECT_EQ(keyboard.error(), "X11 keyboard keymap is unavailable");
}

TEST(X11Keyboard, compose_locale_comes_from_the_environment) {
  struct Row {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* expected;
  };
  // LC_ALL wins over LC_CTYPE and that over LANG. An empty value counts as unset, so the second
  // row falls through to fr_FR.UTF-8 and the last to the built-in C.UTF-8.
  const Row rows[] = {
      {"de_DE.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"},
      {"", "fr_FR.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8"},
      {nullptr, nullptr, "en_GB.UTF-8", "en_GB.UTF-8"},
      {"", "", "", "C.UTF-8"},
  };
  for (const auto& row : rows) {
    // Unset and empty are different states of the environment; a null in the row asks for the
    // first.
    auto set = [](const char* name, const char* value) {
      if (value == nullptr)
        ::unsetenv(name);
      else
        ::setenv(name, value, 1);
    };
    set("LC_ALL", row.lc_all);
    set("LC_CTYPE", row.lc_ctype);
    set("LANG", row.lang);
    EXPECT_EQ(compose_locale_from_environment(), row.expected);
  }
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  ::unsetenv("LANG");
}

}  // namespace
}  // namespace orvix_kit::child

/*
 * Turns keys into names and back through one table indexed by the enum's value.
 */
#include "orvix-kit/runtime/input.hpp"

namespace orvix_kit::runtime {
namespace {

// Must keep the order of Key: Key::Z is 25 and Key::Num0 is 26, so "Num0" follows "Z". A dropped
// entry would still compile, shifting later names and leaving the last one empty.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z",
    "Num0", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9",
    "Backtick", "Minus", "Equals", "Plus", "OpenBracket", "CloseBracket", "OpenCurlyBracket",
    "CloseCurlyBracket", "Backslash", "Pipe", "Semicolon", "Colon", "Quote", "Comma", "Period",
    "Slash", "Questionmark", "Exclamationmark",
    "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp",
    "Home", "End", "PageUp", "PageDown", "Insert", "Delete", "Backspace", "Enter", "Space",
    "Escape", "Tab",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15",
    "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28",
    "F29", "F30", "F31", "F32", "F33", "F34", "F35",
};

}  // namespace

// Indexes without a range check, so the key must be a declared enumerator.
std::string_view key_name(Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

// Linear search; "a" or an unknown name matches nothing and gives nullopt.
std::optional<Key> key_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    if (kKeyNames[i] == name) return static_cast<Key>(i);
  }
  return std::nullopt;
}

}  // namespace orvix_kit::runtime

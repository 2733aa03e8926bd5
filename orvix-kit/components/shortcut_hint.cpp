/*
 * Turns a key combination into display text: held modifiers first, in a fixed order, then the
 * key's symbol or name, joined by plus signs.
 */
#include "orvix-kit/components/shortcut_hint.hpp"

#include "orvix-kit/components/button.hpp"

namespace orvix_kit::components {

using runtime::Key;

// Digits are found by their distance from Num0, so Num0 to Num9 must stay consecutive: Num7 gives
// index 7. Keys without a symbol here take their name from the runtime.
std::string_view key_symbol_or_name(Key key) {
  static constexpr std::string_view kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  if (key >= Key::Num0 && key <= Key::Num9) {
    return kDigits[static_cast<int>(key) - static_cast<int>(Key::Num0)];
  }
  switch (key) {
    case Key::Backtick: return "`";
    case Key::Minus: return "-";
    case Key::Equals: return "=";
    case Key::Plus: return "+";
    case Key::OpenBracket: return "[";
    case Key::CloseBracket: return "]";
    case Key::OpenCurlyBracket: return "{";
    case Key::CloseCurlyBracket: return "}";
    case Key::Backslash: return "\\";
    case Key::Pipe: return "|";
    case Key::Semicolon: return ";";
    case Key::Colon: return ":";
    case Key::Quote: return "'";
    case Key::Comma: return ",";
    case Key::Period: return ".";
    case Key::Slash: return "/";
    case Key::Questionmark: return "?";
    case Key::Exclamationmark: return "!";
    case Key::ArrowDown: return "↓";
    case Key::ArrowLeft: return "←";
    case Key::ArrowRight: return "→";
    case Key::ArrowUp: return "↑";
    default: return runtime::key_name(key);
  }
}

std::string format_shortcut_hint(const runtime::KitContext&, const KeyboardShortcut& shortcut) {
  const runtime::Modifiers& m = shortcut.modifiers;
  std::string out;
  // The separator is written only once there is text before it, so a lone key has no leading plus.
  // Ctrl with the Plus key reads "Ctrl++".
  const auto add = [&out](std::string_view part) {
    if (!out.empty()) out += '+';
    out += part;
  };
  // One test covers three flags, so holding several of them still prints a single "Ctrl".
  if (m.ctrl || m.command || m.mac_cmd) add("Ctrl");
  if (m.alt) add("Alt");
  if (m.shift) add("Shift");
  add(key_symbol_or_name(shortcut.key));
  return out;
}

}  // namespace orvix_kit::components

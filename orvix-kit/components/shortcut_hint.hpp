#pragma once
// The text of a keyboard shortcut as buttons and menus show it: "Ctrl",
// "Alt", "Shift" (in that order, each when held; Command prints as Ctrl)
// joined by "+", then the key: "Ctrl+Shift+Z", arrows as glyphs ("Ctrl+↓").
#include <string>
#include <string_view>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/input.hpp"

namespace orvix_kit::components {

struct KeyboardShortcut;

// The symbol of a punctuation or digit key, else its name.
std::string_view key_symbol_or_name(runtime::Key key);
std::string format_shortcut_hint(const runtime::KitContext& ctx, const KeyboardShortcut& shortcut);

}  // namespace orvix_kit::components

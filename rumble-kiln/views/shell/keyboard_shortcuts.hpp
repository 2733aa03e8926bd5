#pragma once
// The standalone program's keyboard shortcuts, checked once per frame after
// every view has drawn (so a focused widget has taken its keys first):
//
//   Ctrl+Shift+Z, Ctrl+Y   Redo             redo available, keys not blocked
//   Ctrl+Z                 Undo             undo available, keys not blocked
//   Space                  ToggleBypass     keys not blocked
//   Ctrl+Comma             open settings    also while keys are blocked
//
// Nothing is handled while a decision prompt is pending, the settings
// window, the save sheet or the about dialog is open, in the plug-in editor,
// or while a text field is being edited. Redo is tried first and only one of
// undo and redo happens per frame; a handled press is consumed. GUI thread,
// inside a frame.
#include <cstdint>

#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::shell {

// The flags word: embedded in bit 0, undo available in bit 8, redo available
// in bit 16.
constexpr std::uint32_t shortcut_flags(bool embedded, bool can_undo, bool can_redo) {
  return static_cast<std::uint32_t>(embedded) | (static_cast<std::uint32_t>(can_undo) << 8) |
         (static_cast<std::uint32_t>(can_redo) << 16);
}

void run_keyboard_shortcuts(orvix_kit::runtime::Region& root, state::UiState& ui, std::uint32_t flags,
                            state::ActionQueue& actions);

}  // namespace rumble_kiln::views::shell

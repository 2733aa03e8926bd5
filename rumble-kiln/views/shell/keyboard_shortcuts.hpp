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
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::shell {

// What the shortcuts depend on beyond the view state.
struct ShortcutState {
  bool embedded = false;  // the plug-in editor: no shortcut is handled
  bool can_undo = false;
  bool can_redo = false;
};

void run_keyboard_shortcuts(orvix_kit::runtime::Region& root, application::UiState& ui, ShortcutState state,
                            application::ActionQueue& actions);

}  // namespace rumble_kiln::views::shell

#pragma once
// The shell: the one view the App's frame calls. It draws the whole main
// window in a fixed order (background and window edges, title bar, deck,
// status bar, the resizable columns, then the modals, prompt, toasts and
// keyboard shortcuts above them) and returns the actions its views queued.
// The same shell serves the plug-in editor with the view model's embedded
// flag set: no window controls, no quit, no tuner modal, wider column
// thresholds. GUI thread only.
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/frame/frame.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/views/shell/modal_frame.hpp"

namespace rumble_kiln::views::shell {

using application::ActionQueue;
using application::ShellViewModel;
using application::UiState;
using orvix_kit::runtime::Region;

ActionQueue draw_shell(Region& root, const ShellViewModel& vm, UiState& ui);

// The columns below the deck (the side panel, the rack column and the
// studio rail with their split handles).
void draw_main_area(Region& area, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);

// Standalone: at least 900 points wide for the studio rail; the side panel
// always. Embedded: 1020 and 760.
struct ColumnPlan {
  bool wide = false;
  bool show_left = false;
};
ColumnPlan column_plan(float width, bool embedded);

// The tuner modal's description in the interface language.
ModalSpec tuner_modal_spec(bool chinese);

// The audio toasts: while an audio error stands, an alert offering to restart
// audio and, unless the settings window is open, one offering to open it.
void draw_toast_stack(Region& root, const ShellViewModel& vm, const UiState& ui, ActionQueue& actions);

// The App's frame hooks with this shell and the application theme.
application::FrameHooks shell_frame_hooks();

}  // namespace rumble_kiln::views::shell

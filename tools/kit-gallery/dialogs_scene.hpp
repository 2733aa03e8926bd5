#pragma once
// The dialogs scene: every floating surface of the kit (modal, sheets,
// decision and about dialogs, callouts, toasts, popover), the status bar and
// the window controls, each in its states and in the dark and the light
// theme, rendered to DIR/dialogs-*.png; and the scripted checks of their
// rules, printed one line each on standard output.
#include <filesystem>

namespace kit_gallery {

// Returns the exit status: 0 written, 1 failure.
int dialogs_scene_run(const std::filesystem::path& out);

}  // namespace kit_gallery

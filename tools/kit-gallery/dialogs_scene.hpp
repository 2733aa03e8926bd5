#pragma once
// The dialogs scene: every floating surface of the kit (modal, sheets,
// decision and about dialogs, callouts, toasts, popover), the status bar and
// the window controls, each in its states and in the dark and the light
// theme, rendered to DIR/dialogs-*.png in the interface language of `lang`
// (a locale name; empty: English); and the scripted checks of their rules,
// in English, printed one line each on standard output.
#include <filesystem>
#include <string_view>

namespace kit_gallery {

// Returns the exit status: 0 written, 1 failure.
int dialogs_scene_run(const std::filesystem::path& out, std::string_view lang);

}  // namespace kit_gallery

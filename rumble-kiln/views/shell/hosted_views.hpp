#pragma once
// The views the shell calls in its fixed order whose content arrives with
// their own screens: the rack page, the tuner panel, the about, settings and
// save-voice dialogs, the confirmation prompt and the keyboard shortcuts.
// Until then each is called where it belongs and draws nothing.
#include <cstdint>

#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::shell {

using orvix_kit::runtime::Region;
using state::ActionQueue;
using state::ShellViewModel;
using state::UiState;

void draw_rack_page(Region& region, const ShellViewModel& vm, UiState& ui, bool show_strips, ActionQueue& actions);
// The tuner modal's body; returns the height it used.
float draw_tuner_panel(Region& region, const ShellViewModel& vm);
void draw_about_dialog(Region& root, bool about_open, const std::string& presets_folder, bool embedded,
                       ActionQueue& actions);
void draw_settings_window(Region& root, bool settings_open, bool embedded, const ShellViewModel& vm, UiState& ui,
                          ActionQueue& actions);
void draw_save_voice_modal(Region& root, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);
void draw_confirm_prompt(Region& root, const state::PendingPrompt& prompt, ActionQueue& actions);
// packed: embedded in bits 0-7, can undo in bits 8-15, can redo in 16-23.
void handle_keyboard_shortcuts(Region& root, UiState& ui, std::uint32_t packed, ActionQueue& actions);

}  // namespace rumble_kiln::views::shell

/*
 * Forwards the shell's calls to the functions that draw the dialogs, the tuner and the rack page,
 * so the shell needs one header for them and not each view's own. It keeps no state: changes reach
 * the program through the view state and the action queue the caller passes in.
 */
#include "rumble-kiln/views/shell/hosted_views.hpp"

#include "rumble-kiln/views/dialogs/about_dialog.hpp"
#include "rumble-kiln/views/dialogs/confirm_prompt.hpp"
#include "rumble-kiln/views/dialogs/settings_window.hpp"
#include "rumble-kiln/views/dialogs/save_voice_sheet.hpp"
#include "rumble-kiln/views/panels/tuner/tuner_panel.hpp"
#include "rumble-kiln/views/rack/rack_page.hpp"
#include "rumble-kiln/views/shell/keyboard_shortcuts.hpp"

namespace rumble_kiln::views::shell {

void draw_rack_page(Region& r, const ShellViewModel& vm, UiState& ui, bool strips, ActionQueue& a) {
  rack::draw_rack_page(r, vm, ui, strips, a);
}
float draw_tuner_panel(Region& region, const ShellViewModel& vm) {
  return panels::tuner::draw_tuner_modal_body(region, vm);
}
// The open flag is handed on and not tested here, so a call with it false still reaches the dialog
// function.
void draw_about_dialog(Region& root, bool about_open, const std::string& presets_folder, bool embedded,
                       ActionQueue& actions) {
  dialogs::draw_about_dialog(root, about_open, presets_folder, embedded, actions);
}
// The settings window gets the four parts of the view model it works with, not the whole model.
// The view state is accepted for the shell's uniform call and is not used.
void draw_settings_window(Region& root, bool open, bool embedded, const ShellViewModel& vm, UiState&,
                          ActionQueue& actions) {
  dialogs::draw_settings_window(root, open, embedded, vm.requested_audio_settings, vm.device_lists, vm.running_audio,
                                vm.appearance, actions);
}
void draw_save_voice_modal(Region& root, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  dialogs::draw_save_voice_modal(root, vm, ui, actions);
}
void draw_confirm_prompt(Region& root, const state::PendingPrompt& prompt, ActionQueue& actions) {
  dialogs::draw_confirm_prompt(root, prompt, actions);
}
void handle_keyboard_shortcuts(Region& root, UiState& ui, std::uint32_t packed, ActionQueue& actions) {
  run_keyboard_shortcuts(root, ui, packed, actions);
}

}  // namespace rumble_kiln::views::shell

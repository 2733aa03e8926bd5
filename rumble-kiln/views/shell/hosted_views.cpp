#include "rumble-kiln/views/shell/hosted_views.hpp"

namespace rumble_kiln::views::shell {

void draw_rack_page(Region&, const ShellViewModel&, UiState&, bool, ActionQueue&) {}
float draw_tuner_panel(Region&, const ShellViewModel&) { return 0.0f; }
void draw_about_dialog(Region&, bool, const std::string&, bool, ActionQueue&) {}
void draw_settings_window(Region&, bool, bool, const ShellViewModel&, UiState&, ActionQueue&) {}
void draw_save_voice_modal(Region&, const ShellViewModel&, UiState&, ActionQueue&) {}
void draw_confirm_prompt(Region&, const state::PendingPrompt&, ActionQueue&) {}
void handle_keyboard_shortcuts(Region&, UiState&, std::uint32_t, ActionQueue&) {}

}  // namespace rumble_kiln::views::shell

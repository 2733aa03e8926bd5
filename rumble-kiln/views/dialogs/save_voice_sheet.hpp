#pragma once
// The save-voice sheet: the application's modal frame around the voices
// panel, which shows the rack summary card, the save bar (the voice-name
// field and its save button), the field's suggestions, a note when the typed
// name is a factory voice's and, for a voice of the bank, "Delete this
// voice". The header follows the current voice's origin. Everything is
// asked for by queued actions; the only view state written is the name
// field's focus request and the shortcut suspension flag. GUI thread only.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvix-kit/components/text_field.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/views/shell/modal_frame.hpp"

namespace rumble_kiln::views::dialogs {

using orvix_kit::runtime::Region;

// The sheet's frame settings for a header.
shell::ModalSpec save_voice_modal_spec(std::uint8_t origin, bool chinese);

// What the save button reads and does for the name field's text.
struct SaveButtonPlan {
  std::string label;
  application::Action action;  // SaveVoiceAs with the trimmed text, or SaveVoice
  bool enabled = false;
};
SaveButtonPlan save_button_plan(std::string_view field_text, application::VoiceOrigin origin,
                                std::string_view voice_name, bool chinese);

// The note under the save bar when the typed name is a factory voice's
// (ignoring ASCII case), with that voice's own spelling; none otherwise.
std::optional<std::string> factory_name_note(std::span<const state::VoiceEntry> voices, std::string_view typed,
                                             bool chinese);

// "{active} of {total} active" (or its Chinese form) and "+0.0 dB".
std::string rack_summary_modules_text(const engine::domain::rack::RackState& rack, bool chinese);
std::string rack_summary_master_text(float level_db);

// The summary card's body: the voice name with the "edited" chip while it
// is modified, then the Modules, Master and Custom voices rows; returns the
// height it used.
float draw_rack_summary_card(Region& region, std::string_view voice_name, bool modified,
                             const engine::domain::rack::RackState& rack, std::string_view custom_voices);

// One row: the voice-name field and the save button; returns its height and
// the field's response.
struct SaveBarResult {
  float height = 0.0f;
  std::string text;  // the field's text as edited this frame
  orvix_kit::components::FieldResponse field;
};
SaveBarResult draw_save_bar(Region& region, const application::ShellViewModel& vm, application::UiState& ui,
                            application::ActionQueue& actions);

// The sheet's body under the save bar: suggestions, the factory-name note,
// "Delete this voice"; returns the height it used.
float draw_save_voice_body(Region& region, const SaveBarResult& bar, const application::ShellViewModel& vm,
                           const application::UiState& ui, application::ActionQueue& actions);

// The whole body of the sheet; returns the height it used.
float draw_voices_panel(Region& region, const application::ShellViewModel& vm, application::UiState& ui,
                        application::ActionQueue& actions);

// Shown every frame while the save sheet flag is set; a close request
// (Cancel, Escape, the scrim) queues SetSaveSheetOpen(false) and keeps the
// draft.
void draw_save_voice_modal(Region& root, const application::ShellViewModel& vm, application::UiState& ui,
                           application::ActionQueue& actions);

}  // namespace rumble_kiln::views::dialogs

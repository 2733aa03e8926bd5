#pragma once
// The voice commands of the standalone program: load, save, save as, delete,
// import and export a voice, the prompts that guard unsaved edits, and the
// plug-in bundle export. Every failure becomes a toast and leaves the state as
// it was before the failing step; nothing here fails to its caller. GUI
// thread only (dialogs and file work block it).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/expected.hpp"
#include "rumble-kiln/state/desktop/file_dialog.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/voice/voice_files.hpp"

namespace rumble_kiln::application::voice {

using state::desktop::DialogChoice;

// What the commands ask of the desktop: the three dialogs and the bundle
// installer (the chosen folder → the installed bundle folder).
struct VoiceDesktop {
  std::function<DialogChoice()> pick_import_path;
  std::function<DialogChoice(std::string_view voice_name)> pick_export_path;
  std::function<DialogChoice()> pick_vst3_folder;
  std::function<rk::expected<std::filesystem::path, std::string>(const std::filesystem::path& folder)>
      install_vst3_bundle;
};

// The native dialogs and the installer of the bundle beside the program.
VoiceDesktop native_voice_desktop();
VoiceCommandSeams voice_command_seams(VoiceDesktop desktop);

inline constexpr const char* kPresetFilterName = "Rumble Kiln Preset";
inline constexpr const char* kImportTitle = "Import Bass Voice Preset (.rkpreset.json)";
inline constexpr const char* kExportTitle = "Export Bass Voice Preset (.rkpreset.json)";
inline constexpr const char* kVst3FolderTitle =
    "Choose DAW VST3 Folder to Export RumbleKiln.vst3 (e.g. Documents\\VST3)";

// The dialog requests the three pickers pass.
state::desktop::DialogRequest voice_import_dialog();
state::desktop::DialogRequest voice_export_dialog(std::string_view voice_name);
state::desktop::DialogRequest vst3_folder_dialog();

DialogChoice pick_voice_import_path();
DialogChoice pick_voice_export_path(std::string_view voice_name);
DialogChoice pick_vst3_folder();

void request_load_voice(App& app, const VoiceRequest& request);
void load_voice(App& app, const VoiceRequest& request);
void request_save_voice_as(App& app, std::string_view name);
void save_current_voice(App& app);
bool save_voice_under_name(App& app, std::string_view name);
bool delete_voice_by_name(App& app, std::string_view name);
void confirm_pending_prompt(App& app);

void import_voice(App& app, const VoiceDesktop& desktop);
void export_voice(App& app, const VoiceDesktop& desktop);
void export_vst3_bundle(App& app, const VoiceDesktop& desktop);

}  // namespace rumble_kiln::application::voice

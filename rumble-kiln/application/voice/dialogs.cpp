// The voice commands' three dialogs and the native desktop they run on. No
// App here: the plug-in editor's bank picks its files with these dialogs.
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"
#include "rumble-kiln/state/desktop/vst3_install.hpp"
#include "rumble-kiln/application/voice/commands.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::application::voice {

namespace {
// The pattern looks at the last suffix only, so the dialogs accept any .json file and not just
// .rkpreset.json.
state::desktop::FileFilter preset_filter() { return {kPresetFilterName, {"*.json"}}; }
}  // namespace

state::desktop::DialogRequest voice_import_dialog() {
  state::desktop::DialogRequest r;
  r.kind = state::desktop::DialogKind::open_file;
  r.title = kImportTitle;
  r.filter = preset_filter();
  return r;
}

// Builds the request without opening a dialog; pick_voice_export_path runs it.
state::desktop::DialogRequest voice_export_dialog(std::string_view voice_name) {
  state::desktop::DialogRequest r;
  r.kind = state::desktop::DialogKind::save_file;
  r.title = kExportTitle;
  r.filter = preset_filter();
  // The name is cleaned before the extension is added, so the clean-up cannot alter the extension.
  // It is the same clean-up save_voice uses to tell whether the bank stored a different name.
  r.proposed_name = engine::domain::preset::clean_voice_name(voice_name) + std::string(state::kVoiceFileExtension);
  return r;
}

state::desktop::DialogRequest vst3_folder_dialog() {
  state::desktop::DialogRequest r;
  r.kind = state::desktop::DialogKind::pick_folder;
  r.title = kVst3FolderTitle;
  // Only the folder dialog sets a starting folder; the import and export requests leave that field
  // at its default.
  r.start_in = state::desktop::user_documents_dir();
  return r;
}

DialogChoice pick_voice_import_path() { return state::desktop::run_file_dialog(voice_import_dialog()); }
DialogChoice pick_voice_export_path(std::string_view voice_name) {
  return state::desktop::run_file_dialog(voice_export_dialog(voice_name));
}
DialogChoice pick_vst3_folder() { return state::desktop::run_file_dialog(vst3_folder_dialog()); }

// The functions capture nothing, so the result can be copied and kept for any length of time. Each
// picker builds its request when called, which lets the export dialog propose the current voice
// name.
VoiceDesktop native_voice_desktop() {
  VoiceDesktop d;
  d.pick_import_path = [] { return pick_voice_import_path(); };
  d.pick_export_path = [](std::string_view name) { return pick_voice_export_path(name); };
  d.pick_vst3_folder = [] { return pick_vst3_folder(); };
  // The app id and bundle stem are fixed here, so callers supply just the destination folder.
  d.install_vst3_bundle = [](const std::filesystem::path& folder) {
    return state::desktop::vst3_bundle_installer(state::desktop::kAppId, state::desktop::kBundleStem, folder);
  };
  return d;
}

}  // namespace rumble_kiln::application::voice

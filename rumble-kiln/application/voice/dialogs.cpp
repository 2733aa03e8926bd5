// The voice commands' three dialogs and the native desktop they run on. No
// App here: the plug-in editor's bank picks its files with these dialogs.
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"
#include "rumble-kiln/state/desktop/vst3_install.hpp"
#include "rumble-kiln/application/voice/commands.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::state::voice {

namespace {
desktop::FileFilter preset_filter() { return {kPresetFilterName, {"*.json"}}; }
}  // namespace

desktop::DialogRequest voice_import_dialog() {
  desktop::DialogRequest r;
  r.kind = desktop::DialogKind::open_file;
  r.title = kImportTitle;
  r.filter = preset_filter();
  return r;
}

desktop::DialogRequest voice_export_dialog(std::string_view voice_name) {
  desktop::DialogRequest r;
  r.kind = desktop::DialogKind::save_file;
  r.title = kExportTitle;
  r.filter = preset_filter();
  r.proposed_name = engine::domain::preset::clean_voice_name(voice_name) + std::string(kVoiceFileExtension);
  return r;
}

desktop::DialogRequest vst3_folder_dialog() {
  desktop::DialogRequest r;
  r.kind = desktop::DialogKind::pick_folder;
  r.title = kVst3FolderTitle;
  r.start_in = desktop::user_documents_dir();
  return r;
}

DialogChoice pick_voice_import_path() { return desktop::run_file_dialog(voice_import_dialog()); }
DialogChoice pick_voice_export_path(std::string_view voice_name) {
  return desktop::run_file_dialog(voice_export_dialog(voice_name));
}
DialogChoice pick_vst3_folder() { return desktop::run_file_dialog(vst3_folder_dialog()); }

VoiceDesktop native_voice_desktop() {
  VoiceDesktop d;
  d.pick_import_path = [] { return pick_voice_import_path(); };
  d.pick_export_path = [](std::string_view name) { return pick_voice_export_path(name); };
  d.pick_vst3_folder = [] { return pick_vst3_folder(); };
  d.install_vst3_bundle = [](const std::filesystem::path& folder) {
    return desktop::vst3_bundle_installer(desktop::kAppId, desktop::kBundleStem, folder);
  };
  return d;
}

}  // namespace rumble_kiln::state::voice

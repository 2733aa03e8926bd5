#include "rumble-kiln/application/voice/commands.hpp"

#include <algorithm>

#include "rumble-kiln-engine/domain/preset/voice_name.hpp"
#include "rumble-kiln/application/actions/dispatch.hpp"
#include "rumble-kiln/application/voice/wording.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::state::voice {

namespace {

namespace preset = engine::domain::preset;

constexpr const VoiceWording& kWording = kStandaloneWording;

std::string message(VoiceMessage m, std::string_view name, std::string_view reason = {}) {
  return voice_message(kWording, m, name, reason);
}

void remember_last_voice(App& app, std::string_view name, preset::VoiceBank bank) {
  app.settings.schema_version = kSettingsSchemaVersion;
  app.settings.last_preset = stored_voice_new(name, bank);
  save_settings_now(app);
}

void make_current(App& app, const RackState& rack, std::string name, VoiceOrigin origin) {
  load_rack_into_editor(app.editor, rack, std::move(name), origin);
}

}  // namespace

void request_load_voice(App& app, const VoiceRequest& request) {
  if (has_unsaved_changes(app.editor)) {
    app.ui.pending_prompt = prompt::SwitchVoice{request};
    return;
  }
  load_voice(app, request);
}

void load_voice(App& app, const VoiceRequest& request) {
  auto loaded = load_voice_state(request, app.toasts);
  if (!loaded) return;
  make_current(app, loaded->first, request.name, request.user ? VoiceOrigin::user : VoiceOrigin::factory);
  app.ui.selected_module = kNoModule;
  remember_last_voice(app, request.name, request.user ? preset::VoiceBank::kUser : preset::VoiceBank::kFactory);
  push_rack_to_engine(app);
  show_toast(app.toasts, ToastKind::info, message(VoiceMessage::kLoaded, request.name));
}

void request_save_voice_as(App& app, std::string_view name) {
  SaveAsStep step = save_as_step(name);
  switch (step.kind) {
    case SaveAsStep::Kind::kNameNeeded: show_error_text(app, std::string(kWording.name_needed)); return;
    case SaveAsStep::Kind::kConfirmOverwrite: app.ui.pending_prompt = prompt::Overwrite{std::move(step.name)}; return;
    case SaveAsStep::Kind::kSave: save_voice_under_name(app, step.name); return;
  }
}

void save_current_voice(App& app) {
  if (app.editor.origin != VoiceOrigin::user || app.editor.voice_name.empty()) return;
  save_voice_under_name(app, std::string(app.editor.voice_name));
}

rk::expected<std::string, PresetError> save_voice_with_report(App& app, std::string_view name, const RackState& rack) {
  auto saved = save_voice_to_bank(name, rack);
  if (!saved) {
    show_toast(app.toasts, ToastKind::failure,
               message(VoiceMessage::kSaveFailed, name, preset::preset_error_message(saved.error())));
    return saved;
  }
  if (*saved != preset::clean_voice_name(name)) {
    show_toast(app.toasts, ToastKind::info, message(VoiceMessage::kSavedOver, *saved));
  } else if (auto note = preset::voice_name_change_note(name)) {
    show_toast(app.toasts, ToastKind::info, "Saved, " + *note);
  } else {
    show_toast(app.toasts, ToastKind::info, message(VoiceMessage::kSaved, *saved));
  }
  return saved;
}

bool save_voice_under_name(App& app, std::string_view name) {
  const RackState copy = app.editor.current;
  auto saved = save_voice_with_report(app, name, copy);
  if (!saved) return false;
  app.editor.baseline = copy;
  app.editor.voice_name = *saved;
  app.editor.origin = VoiceOrigin::user;
  refresh_voice_listing(app.editor);
  if (app.quit_after_save) {
    app.quit_after_save = false;
    app.close_confirmed = true;
  }
  app.ui.save_sheet_open = false;
  app.ui.voice_name_draft.clear();
  app.ui.voice_filter_text.clear();
  remember_last_voice(app, *saved, preset::VoiceBank::kUser);
  return true;
}

bool delete_voice_by_name(App& app, std::string_view name) {
  const std::optional<BankEntry> entry = find_user_voice(name);
  if (!entry) {
    show_error_text(app, message(VoiceMessage::kNoUserVoice, name));
    return false;
  }
  if (auto deleted = delete_voice_file(entry->path); !deleted) {
    show_toast(app.toasts, ToastKind::failure,
               message(VoiceMessage::kDeleteFailed, name, preset::preset_error_message(deleted.error())));
    return false;
  }
  show_toast(app.toasts, ToastKind::info, message(VoiceMessage::kDeleted, name));
  return true;
}

void confirm_pending_prompt(App& app) {
  const PendingPrompt taken = std::exchange(app.ui.pending_prompt, std::monostate{});
  if (const auto* p = std::get_if<prompt::Overwrite>(&taken)) {
    save_voice_under_name(app, p->name);
  } else if (const auto* d = std::get_if<prompt::DeleteVoice>(&taken)) {
    const bool deleted = delete_voice_by_name(app, d->name);
    refresh_voice_listing(app.editor);
    if (!deleted) return;
    if (app.settings.last_preset &&
        stored_voice_matches(*app.settings.last_preset, d->name, preset::VoiceBank::kUser)) {
      app.settings.last_preset.reset();
      save_settings_now(app);
    }
    if (app.editor.voice_name == d->name) mark_unsaved_rack(app.editor);
  } else if (const auto* q = std::get_if<prompt::QuitWithUnsaved>(&taken)) {
    if (q->in_user_bank) {
      if (save_voice_under_name(app, std::string(app.editor.voice_name)) && !has_unsaved_changes(app.editor))
        app.close_confirmed = true;
    } else {
      open_save_sheet(app.ui);
      app.quit_after_save = true;
      show_error_text(app, "Name this voice in your bank, then quit");
    }
  } else if (const auto* s = std::get_if<prompt::SwitchVoice>(&taken)) {
    load_voice(app, s->request);
  }
}

void import_voice(App& app, const VoiceDesktop& desktop) {
  const DialogChoice chosen = desktop.pick_import_path();
  if (!chosen) {
    show_error_text(app, std::string(kImportFailed) + chosen.error());
    return;
  }
  if (!*chosen) return;
  auto imported = import_voice_file(**chosen);
  if (!imported) {
    show_error_text(app, std::string(kImportFailed) + preset::preset_error_message(imported.error()));
    return;
  }
  make_current(app, imported->first, imported->second, VoiceOrigin::user);
  refresh_voice_listing(app.editor);
  push_rack_to_engine(app);
  show_toast(app.toasts, ToastKind::info, message(VoiceMessage::kImported, imported->second));
}

void export_voice(App& app, const VoiceDesktop& desktop) {
  const std::string name = app.editor.voice_name;
  const RackState rack = app.editor.current;
  const DialogChoice chosen = desktop.pick_export_path(name);
  if (!chosen) {
    show_error_text(app, std::string(kExportFailed) + chosen.error());
    return;
  }
  if (!*chosen) return;
  if (auto written = export_voice_file(**chosen, name, rack); !written) {
    show_error_text(app, std::string(kExportFailed) + preset::preset_error_message(written.error()));
    return;
  }
  show_toast(app.toasts, ToastKind::info, message(VoiceMessage::kExported, name));
}

void export_vst3_bundle(App& app, const VoiceDesktop& desktop) {
  const DialogChoice chosen = desktop.pick_vst3_folder();
  if (!chosen) {
    show_error_text(app, "VST3 export failed: " + chosen.error());
    return;
  }
  if (!*chosen) return;
  auto installed = desktop.install_vst3_bundle(**chosen);
  if (!installed) {
    show_error_text(app, installed.error());
    return;
  }
  show_toast(app.toasts, ToastKind::info,
             "Exported " + display_path(*installed) +
                 " \u2014 add its parent folder in your DAW's VST3 scan paths and rescan");
}

VoiceCommandSeams voice_command_seams(VoiceDesktop desktop) {
  auto shared = std::make_shared<const VoiceDesktop>(std::move(desktop));
  VoiceCommandSeams seams;
  seams.save_current_voice = [](App& app) { save_current_voice(app); };
  seams.request_load_voice = [](App& app, const VoiceRequest& r) { request_load_voice(app, r); };
  seams.request_save_voice_as = [](App& app, const std::string& name) { request_save_voice_as(app, name); };
  seams.confirm_pending_prompt = [](App& app) { confirm_pending_prompt(app); };
  seams.import_voice = [shared](App& app) { import_voice(app, *shared); };
  seams.export_voice = [shared](App& app) { export_voice(app, *shared); };
  seams.export_vst3_bundle = [shared](App& app) { export_vst3_bundle(app, *shared); };
  return seams;
}

}  // namespace rumble_kiln::state::voice

namespace rumble_kiln::state {

VoiceCommandSeams native_voice_commands() { return voice::voice_command_seams(voice::native_voice_desktop()); }

}  // namespace rumble_kiln::state

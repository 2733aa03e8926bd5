/*
 * Carries out the voice commands against the App: the editor's rack, the stored settings, the
 * engine and the toasts. Save, delete, import and export run through shared steps, which report
 * back through StandaloneVoices, so App state changes only after the file work succeeds. A load
 * instead goes straight from load_voice_state into the editor, then the settings, then the engine.
 * Commands that would lose edits park a prompt in app.ui.pending_prompt, and
 * confirm_pending_prompt later takes it and finishes the job.
 */
#include "rumble-kiln/application/voice/commands.hpp"

#include <algorithm>

#include "rumble-kiln/application/actions/dispatch.hpp"
#include "rumble-kiln/application/voice/wording.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::application::voice {

namespace {

namespace preset = engine::domain::preset;

constexpr const VoiceWording& kWording = kStandaloneWording;

std::string message(VoiceMessage m, std::string_view name, std::string_view reason = {}) {
  return voice_message(kWording, m, name, reason);
}

// The bank is stored with the name, because a name alone does not tell a user voice from a factory
// one. Settings are written at once.
void remember_last_voice(App& app, std::string_view name, preset::VoiceBank bank) {
  app.settings.schema_version = state::kSettingsSchemaVersion;
  app.settings.last_preset = state::stored_voice_new(name, bank);
  save_settings_now(app);
}

void make_current(App& app, const RackState& rack, std::string name, VoiceOrigin origin) {
  load_rack_into_editor(app.editor, rack, std::move(name), origin);
}

// The standalone program's side of the shared steps: toasts, and the
// editor's current voice with its baseline, the settings' last voice and a
// quit that waited for the save.
class StandaloneVoices final : public VoiceTarget {
 public:
  explicit StandaloneVoices(App& app) : app_(app) {}
  const VoiceWording& wording() const override { return kWording; }
  void notify(state::ToastKind kind, std::string text) override {
    state::show_toast(app_.toasts, kind, std::move(text));
  }
  // Runs only after the file was written. The saved rack becomes the baseline, so the editor
  // counts as unmodified until the next edit; the live rack and its undo history are left alone.
  void voice_saved(const std::string& stored, const RackState& rack) override {
    app_.editor.baseline = rack;
    app_.editor.voice_name = stored;
    app_.editor.origin = VoiceOrigin::user;
    refresh_voice_listing(app_.editor);
    // Set when a quit had to wait for a name. Clearing it here keeps a later, ordinary save from
    // closing the program.
    if (app_.quit_after_save) {
      app_.quit_after_save = false;
      app_.close_confirmed = true;
    }
    app_.ui.save_sheet_open = false;
    app_.ui.voice_name_draft.clear();
    app_.ui.voice_filter_text.clear();
    remember_last_voice(app_, stored, preset::VoiceBank::kUser);
  }
  // The live rack is replaced here, so the engine must be given the new one; a save needs no such
  // push. The stored last voice is not changed by an import.
  void voice_imported(const std::string& name, const RackState& rack) override {
    make_current(app_, rack, name, VoiceOrigin::user);
    refresh_voice_listing(app_.editor);
    push_rack_to_engine(app_);
  }

 private:
  App& app_;
};

}  // namespace

void request_load_voice(App& app, const VoiceRequest& request) {
  if (has_unsaved_changes(app.editor)) {
    // The prompt keeps its own copy of the request, so the load can be finished after this call
    // has returned.
    app.ui.pending_prompt = prompt::SwitchVoice{request};
    return;
  }
  load_voice(app, request);
}

void load_voice(App& app, const VoiceRequest& request) {
  auto loaded = load_voice_state(request, app.toasts);
  // load_voice_state has already shown the failure toast, and nothing in the editor, settings or
  // engine has changed yet.
  if (!loaded) return;
  make_current(app, loaded->first, request.name, request.user ? VoiceOrigin::user : VoiceOrigin::factory);
  app.ui.selected_module = kNoModule;
  remember_last_voice(app, request.name, request.user ? preset::VoiceBank::kUser : preset::VoiceBank::kFactory);
  push_rack_to_engine(app);
  state::show_toast(app.toasts, state::ToastKind::info, message(VoiceMessage::kLoaded, request.name));
}

void request_save_voice_as(App& app, std::string_view name) {
  StandaloneVoices target(app);
  const RackState copy = app.editor.current;
  save_voice_as(target, app.ui.pending_prompt, name, copy);
}

void save_current_voice(App& app) {
  // Only a named voice of the user bank can be saved in place; for a factory or unsaved rack this
  // does nothing and shows no message.
  if (app.editor.origin != VoiceOrigin::user || app.editor.voice_name.empty()) return;
  // The name is copied because voice_saved assigns editor.voice_name during the save, which would
  // change the text under a view of it.
  save_voice_under_name(app, std::string(app.editor.voice_name));
}

bool save_voice_under_name(App& app, std::string_view name) {
  StandaloneVoices target(app);
  const RackState copy = app.editor.current;
  return save_voice(target, name, copy).has_value();
}

bool delete_voice_by_name(App& app, std::string_view name) {
  StandaloneVoices target(app);
  return delete_user_voice(target, name);
}

void confirm_pending_prompt(App& app) {
  // The prompt is taken out before it is acted on, so it is answered once, and the pointers below
  // refer to this local copy. With no prompt pending, no branch matches.
  const PendingPrompt taken = std::exchange(app.ui.pending_prompt, std::monostate{});
  if (const auto* p = std::get_if<prompt::Overwrite>(&taken)) {
    save_voice_under_name(app, p->name);
  } else if (const auto* d = std::get_if<prompt::DeleteVoice>(&taken)) {
    const bool deleted = delete_voice_by_name(app, d->name);
    refresh_voice_listing(app.editor);
    if (!deleted) return;
    // Forget the last voice only if it is this one in the user bank; a factory voice of the same
    // name stays remembered for the next start.
    if (app.settings.last_preset &&
        state::stored_voice_matches(*app.settings.last_preset, d->name, preset::VoiceBank::kUser)) {
      app.settings.last_preset.reset();
      save_settings_now(app);
    }
    if (app.editor.voice_name == d->name) mark_unsaved_rack(app.editor);
  } else if (const auto* q = std::get_if<prompt::QuitWithUnsaved>(&taken)) {
    if (q->in_user_bank) {
      // A failed save leaves the program open with its toast showing; closing needs both a written
      // file and a live rack that matches the baseline.
      if (save_voice_under_name(app, std::string(app.editor.voice_name)) && !has_unsaved_changes(app.editor))
        app.close_confirmed = true;
    } else {
      open_save_sheet(app.ui);
      // The quit is completed by voice_saved once a save succeeds, not here.
      app.quit_after_save = true;
      show_error_text(app, "Name this voice in your bank, then quit");
    }
  } else if (const auto* s = std::get_if<prompt::SwitchVoice>(&taken)) {
    // Calls load_voice directly: request_load_voice would find the same unsaved edits and raise
    // this prompt again.
    load_voice(app, s->request);
  }
}

void import_voice(App& app, const VoiceDesktop& desktop) {
  StandaloneVoices target(app);
  import_chosen(target, desktop.pick_import_path());
}

void export_voice(App& app, const VoiceDesktop& desktop) {
  // Name and rack are copied before the dialog opens, so the file gets the voice as it was when
  // the command was given, under the name the dialog proposed.
  const std::string name = app.editor.voice_name;
  const RackState rack = app.editor.current;
  StandaloneVoices target(app);
  export_chosen(target, desktop.pick_export_path(name), name, rack);
}

void export_vst3_bundle(App& app, const VoiceDesktop& desktop) {
  const DialogChoice chosen = desktop.pick_vst3_folder();
  if (!chosen) {
    show_error_text(app, "VST3 export failed: " + chosen.error());
    return;
  }
  // The outer result is the dialog's failure, handled above; an empty inner value is a cancel and
  // ends without a message.
  if (!*chosen) return;
  auto installed = desktop.install_vst3_bundle(**chosen);
  if (!installed) {
    show_error_text(app, installed.error());
    return;
  }
  state::show_toast(app.toasts, state::ToastKind::info,
                    "Exported " + state::display_path(*installed) +
                        " \u2014 add its parent folder in your DAW's VST3 scan paths and rescan");
}

VoiceCommandSeams voice_command_seams(VoiceDesktop desktop) {
  // The three lambdas that need the desktop share one immutable copy, which lives as long as any
  // of them does, so the seams can be copied freely.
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

}  // namespace rumble_kiln::application::voice

namespace rumble_kiln::application {

VoiceCommandSeams native_voice_commands() { return voice::voice_command_seams(voice::native_voice_desktop()); }

}  // namespace rumble_kiln::application

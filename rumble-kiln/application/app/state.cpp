/*
 * Builds the standalone application object, gives the views a snapshot of it and takes it down
 * again. Construction creates the audio controller with a repaint hook that can be disarmed; the
 * headless path adds device listing, settings loading, voice restore and audio start, in that
 * order. Later the controller owns the audio and the saver writes the settings, while these
 * functions pass the rack, titles and error texts between them and the window.
 */
#include "rumble-kiln/application/app/state.hpp"

#include "rumble-kiln/state/settings_file.hpp"
#include "rumble-kiln/state/status/status.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::application {

// The hook captures the shared armed flag and not the handle, so it stays valid after the handle
// is moved or destroyed. Storing false in armed silences every copy of the hook.
RepaintHandle repaint_handle_new(std::function<void()> target) {
  RepaintHandle h;
  h.hook = audio::make_repaint_hook([armed = h.armed, target = std::move(target)] {
    // An empty target is allowed, so an environment without a repaint callback works.
    if (armed->load() && target) target();
  });
  return h;
}

App::App(AppEnvironment env, state::StoredSettings stored, audio::AudioDeviceLists devices)
    : clock(env.clock),
      editor(voice_editor_new(state::presets_dir())),
      saver(env.settings_writer),
      settings(std::move(stored)),
      repaint(repaint_handle_new(env.repaint)),
      voice_commands(std::move(env.voice_commands)),
      open_presets_folder(env.open_presets_folder ? std::move(env.open_presets_folder)
                                                  : std::function<rk::expected<void, state::PresetError>()>(
                                                        [] { return state::open_presets_folder(); })) {
  toasts.clock = clock;
  const state::StoredAudio normalized = state::stored_audio_normalized(settings.audio);
  // Made in the body because controller is declared before settings and repaint, and members are
  // initialized in declaration order. It receives the normalized values, while settings.audio
  // keeps what was stored.
  controller = std::make_unique<AudioSessionController>(
      AudioSettings{normalized.input, normalized.output, normalized.sample_rate, normalized.buffer_frames},
      std::move(devices), repaint.hook, env.audio);
  appearance = state::appearance_of_settings(settings);
  // No session exists yet, so this fills in the idle status line and the not-running error text.
  controller->refresh_status_detail();
}

App::~App() {
  // Nothing may wake a GUI that is going away; then the audio (bounded
  // waits), then the saver, whose join lands a queued write.
  repaint.armed->store(false);
  // Without the explicit reset the controller, declared near the top of App, would be destroyed
  // only after the saver and the repaint handle.
  controller.reset();
  saver.stop();
}

std::unique_ptr<App> app_state_from_settings(AppEnvironment env, const state::StoredSettings& settings,
                                             audio::AudioDeviceLists devices) {
  return std::make_unique<App>(std::move(env), settings, std::move(devices));
}

std::unique_ptr<App> app_new_headless(AppEnvironment env) {
  audio::AudioDeviceLists devices;
  {
    // A lister from the environment takes precedence over the real one. If listing fails, the
    // lists stay empty and construction goes on.
    auto listed = env.list_devices ? env.list_devices() : audio::list_audio_devices(env.audio.host);
    if (listed) devices = std::move(*listed);
  }
  state::remove_dead_temporary_files();
  // Held back because the toast slot belongs to the App, which does not exist yet.
  std::optional<std::string> load_failure;
  state::StoredSettings settings;
  if (auto loaded = state::load_settings_file()) {
    settings = std::move(*loaded);
  } else {
    const std::string message = engine::domain::preset::preset_error_message(loaded.error());
    // The result only picks the wording; in both cases settings stays the default record.
    load_failure = state::reject_settings_file()
                       ? "Settings unreadable: " + message + "; the old file is kept as settings.rejected.json"
                       : "Settings unreadable: " + message + "; this launch starts from defaults";
  }
  // Read now because env is moved from in the next statement.
  const bool start = env.start_audio;
  auto app = app_state_from_settings(std::move(env), settings, std::move(devices));
  if (load_failure) state::show_toast(app->toasts, state::ToastKind::error, *load_failure);
  // Restored before audio starts, so the session begins with this voice's rack.
  if (app->settings.last_preset) restore_last_voice(app->editor, *app->settings.last_preset, app->toasts);
  if (start) app->controller->start_audio(app->editor.current, app->toasts);
  // If audio did not start there is no session, and publish does nothing.
  push_rack_to_engine(*app);
  return app;
}

void push_rack_to_engine(App& app) { app.controller->publish(app.editor.current); }

// False means the close has to wait, with a QuitWithUnsaved prompt pending. Asking again while
// that prompt is up leaves it as it is; a pending prompt of another kind is replaced.
bool can_close_now(App& app) {
  if (app.close_confirmed || !has_unsaved_changes(app.editor)) return true;
  if (std::holds_alternative<prompt::QuitWithUnsaved>(app.ui.pending_prompt)) return false;
  bool in_bank = false;
  // Only a user voice listed as a user entry counts, so a factory entry of the same name does not
  // set the flag.
  if (app.editor.origin == VoiceOrigin::user)
    for (const auto& e : app.editor.voice_listing)
      if (e.user && e.name == app.editor.voice_name) in_bank = true;
  app.ui.pending_prompt = prompt::QuitWithUnsaved{in_bank};
  return false;
}

std::string window_title(const std::string& voice_name, bool modified) {
  if (voice_name.empty()) return "Rumble Kiln";
  return audio::voice_label_with_change_mark(voice_name, modified) + " \u2014 Rumble Kiln";
}

// Remembers the title it returns, so the same title in the next frame gives none.
std::optional<std::string> title_if_changed(App& app, const std::string& title) {
  if (title == app.last_title) return std::nullopt;
  app.last_title = title;
  return title;
}

ShellViewModel build_view_model(App& app) {
  const auto& c = *app.controller;
  ShellViewModel vm;
  vm.audio_error_text = c.last_error();
  vm.voice_name = app.editor.voice_name;
  vm.voice_listing = app.editor.voice_listing;
  vm.status_text = app.status_text;
  vm.status_detail = c.status_detail();
  vm.presets_folder = state::display_path(app.editor.presets_folder);
  // Both fields stay none unless a session runs, so the views cannot take old settings for live
  // ones.
  if (c.session_running() && c.applied()) {
    vm.applied_audio_settings = c.applied()->settings;
    vm.running_audio = c.applied();
  }
  vm.current_rack = app.editor.current;
  vm.requested_audio_settings = c.requested();
  vm.device_lists = c.devices();
  vm.meters = c.meter_snapshot();
  vm.appearance = app.appearance;
  if (c.tuner_reading().has_note()) vm.tuner_reading = c.tuner_reading();
  vm.voice_origin = app.editor.origin;
  // Tested before the narrowing cast: 257 would turn into 1 if cast first, but shows as 0 here.
  const auto monitor = c.switches().riff_variant->load();
  vm.monitor_mode = monitor <= 2 ? static_cast<std::uint8_t>(monitor) : 0;
  vm.modified = has_unsaved_changes(app.editor);
  vm.bypass = app.bypass;
  vm.audio_running = c.session_running();
  vm.demo_riff_on = c.switches().riff_playing->load();
  vm.active_slot = app.editor.active_slot;
  vm.input_present = c.input_present();
  vm.embedded = false;
  // Undo needs two entries, so the last remaining one is not a step to undo; redo needs just one.
  vm.can_undo = app.editor.history.undo.size() > 1;
  vm.can_redo = !app.editor.history.redo.empty();
  return vm;
}

void show_error_text(App& app, std::string text) {
  state::show_toast(app.toasts, state::ToastKind::error, std::move(text));
}

// An error from submit shows at once; one from the background write comes out later through
// poll_save_errors.
void queue_settings_save(App& app) {
  if (auto error = app.saver.submit(app.settings)) show_error_text(app, *error);
}

// Stopping the saver first lets a queued older record land before this write instead of over it.
// The writer then runs on the calling thread.
void save_settings_now(App& app) {
  app.saver.stop();
  if (auto written = app.saver.writer()(app.settings); !written) show_error_text(app, written.error());
}

void poll_save_errors(App& app) {
  state::expire_toast(app.toasts);
  if (auto error = app.saver.try_take_error()) show_error_text(app, *error);
}

}  // namespace rumble_kiln::application

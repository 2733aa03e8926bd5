#pragma once
// The standalone program's application object: everything the views read
// (a per-frame ShellViewModel), the view state they keep between frames
// (UiState), the live rack with its history, the audio controller, the
// settings record with its background saver, and the toast and status line.
// Views change nothing directly: they queue Actions, which apply_actions
// applies once per frame. GUI thread only; the frame cycle over the kit
// runtime is in app/frame.hpp.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rumble-kiln/application/actions/action.hpp"
#include "rumble-kiln/application/audio/controller.hpp"
#include "rumble-kiln/application/history/stack.hpp"
#include "rumble-kiln/state/model/clock.hpp"
#include "rumble-kiln/state/model/toast.hpp"
#include "rumble-kiln/state/saver/settings_saver.hpp"
#include "rumble-kiln/state/data_dir.hpp"
#include "rumble-kiln/state/stored_settings.hpp"

namespace rumble_kiln::application {

namespace prompt {
struct Overwrite {
  std::string name;
  bool operator==(const Overwrite&) const = default;
};
struct DeleteVoice {
  std::string name;
  bool operator==(const DeleteVoice&) const = default;
};
struct QuitWithUnsaved {
  bool in_user_bank = false;
  bool operator==(const QuitWithUnsaved&) const = default;
};
struct SwitchVoice {
  VoiceRequest request;
  bool operator==(const SwitchVoice&) const = default;
};
}  // namespace prompt
using PendingPrompt =
    std::variant<std::monostate, prompt::Overwrite, prompt::DeleteVoice, prompt::QuitWithUnsaved, prompt::SwitchVoice>;

struct UiState {
  std::string voice_name_draft;
  std::string voice_filter_text;
  PendingPrompt pending_prompt;
  std::array<std::optional<bool>, 16> card_expanded{};
  float shell_left_split_width = 232.0f;
  float shell_right_split_width = 236.0f;
  std::uint8_t side_panel_tab = 0;
  // The voices rail's factory group filter: 0..5 a group, 6 all.
  std::uint8_t voice_category = 6;
  bool settings_open = false;
  bool save_sheet_open = false;
  bool tuner_open = false;
  bool save_name_focus_request = false;
  bool shortcuts_blocked = false;
  bool about_open = false;
  std::uint8_t selected_module = kNoModule;
  // One request that survives frames until the card list has shown the card.
  std::uint8_t reveal_module = kNoModule;
  // The plug-in editor's host information, copied in every frame: the
  // processor's sample rate and the look-ahead latency it last applied.
  // None in the standalone program.
  std::optional<std::uint32_t> sample_rate_hz;
  std::optional<std::uint32_t> lookahead_latency_samples;
};

struct ShellViewModel {
  std::optional<std::string> audio_error_text;
  std::string voice_name;
  std::vector<state::VoiceEntry> voice_listing;
  std::string status_text;
  std::string status_detail;
  std::string presets_folder;
  std::optional<AudioSettings> applied_audio_settings;
  // The running session's device, start settings and actual rate and buffer;
  // none while no audio runs.
  std::optional<AppliedAudio> running_audio;
  RackState current_rack;
  AudioSettings requested_audio_settings;
  audio::AudioDeviceLists device_lists;
  ChainMeterReading meters;
  state::PackedAppearance appearance = 0;
  std::optional<pitch_core::tuner::TunerReading> tuner_reading;
  VoiceOrigin voice_origin = VoiceOrigin::factory;
  std::uint8_t monitor_mode = 0;
  bool modified = false;
  bool bypass = false;
  bool audio_running = false;
  bool demo_riff_on = false;
  std::uint8_t active_slot = 0;
  bool input_present = false;
  bool embedded = false;
  bool can_undo = false;
  bool can_redo = false;
};

struct FrameSlot {
  UiState ui;
  ActionQueue queue;
  bool holding = false;
};

void frame_slot_begin(FrameSlot& slot, UiState ui);
void frame_slot_store(FrameSlot& slot, UiState ui, ActionQueue queue);
std::pair<UiState, ActionQueue> frame_slot_take(FrameSlot& slot);
// Queues each produced action in order, up to the first end marker.
void extend_action_queue(ActionQueue& queue, const ActionQueue& produced);

struct App;

// Window requests of the frame for the window layer, which drains them after
// each frame: a new title (sent only when it changed), cancel a close the
// user asked for, close.
struct WindowRequests {
  std::vector<std::string> titles;
  int cancel_close = 0;
  int close = 0;
};

// What later parts of the program fill in: the voice commands with their file
// dialogs and the plug-in bundle export. The defaults do nothing.
struct VoiceCommandSeams {
  std::function<void(App&)> save_current_voice;
  std::function<void(App&, const VoiceRequest&)> request_load_voice;
  std::function<void(App&, const std::string&)> request_save_voice_as;
  std::function<void(App&)> confirm_pending_prompt;
  std::function<void(App&)> import_voice;
  std::function<void(App&)> export_voice;
  std::function<void(App&)> export_vst3_bundle;
};
// The voice commands on the desktop's own dialogs (voice/commands.hpp).
VoiceCommandSeams native_voice_commands();

// Where the App runs: its clock, audio environment, repaint target (called
// from any thread), device enumeration and settings writer.
struct AppEnvironment {
  state::MonotonicClock clock = state::steady_monotonic_clock();
  audio::AudioEnvironment audio{};
  std::function<void()> repaint;
  std::function<audio::DeviceListingResult()> list_devices;
  state::SettingsWriter settings_writer = state::settings_file_writer();
  VoiceCommandSeams voice_commands = native_voice_commands();
  // Opens the presets folder (open_presets_folder unless replaced).
  std::function<rk::expected<void, state::PresetError>()> open_presets_folder;
  // Whether audio starts at construction (the probe keeps it off).
  bool start_audio = true;
};

// A repaint callable for other threads, disarmed before the App goes.
struct RepaintHandle {
  std::shared_ptr<std::atomic<bool>> armed = std::make_shared<std::atomic<bool>>(true);
  audio::RepaintHook hook;
  void operator()() const { audio::request_repaint(hook); }
};
RepaintHandle repaint_handle_new(std::function<void()> target);

struct App {
  App(AppEnvironment env, state::StoredSettings settings, audio::AudioDeviceLists devices);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  state::MonotonicClock clock;
  VoiceEditor editor;
  std::unique_ptr<AudioSessionController> controller;
  // The base record.
  UiState ui;
  state::SettingsSaver saver;
  std::string status_text = "Starting audio";
  std::string last_title;
  state::ToastSlot toasts;
  state::StoredSettings settings;
  state::PackedAppearance appearance = 0;
  bool bypass = false;
  bool close_confirmed = false;
  bool quit_after_save = false;
  FrameSlot frame_slot;
  RepaintHandle repaint;
  WindowRequests window;
  VoiceCommandSeams voice_commands;
  std::function<rk::expected<void, state::PresetError>()> open_presets_folder;
};

// The App from settings, without a voice restored or audio started.
std::unique_ptr<App> app_state_from_settings(AppEnvironment env, const state::StoredSettings& settings,
                                             audio::AudioDeviceLists devices);
// Construction steps that need no toolkit: devices, settings (a bad file is
// moved aside with its toast), the state, the last voice, audio, the first
// snapshot. The frame layer runs the toolkit steps around it.
std::unique_ptr<App> app_new_headless(AppEnvironment env);

void push_rack_to_engine(App& app);
bool can_close_now(App& app);
std::string window_title(const std::string& voice_name, bool modified);
std::optional<std::string> title_if_changed(App& app, const std::string& title);
ShellViewModel build_view_model(App& app);

// Applies one frame's actions in order (the dispatcher).
void apply_actions(App& app, const ActionQueue& actions);

void queue_settings_save(App& app);
void save_settings_now(App& app);
void poll_save_errors(App& app);
void show_error_text(App& app, std::string text);
// The status line's per-frame synchronisation (toasts, workers, audio state).
void sync_frame_status(App& app);

}  // namespace rumble_kiln::application

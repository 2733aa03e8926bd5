// The standalone's batch: one frame's actions in queue order through the
// dispatcher onto the live rack, then at most one audio apply, one history
// commit and one snapshot publish.
#include <algorithm>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln/application/actions/dispatch.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::application {

namespace {
namespace rack = engine::domain::rack;
namespace catalogue = engine::domain::catalogue;
using engine::domain::parameter::ParamOp;

// Accepts exact matches only and does not look for the nearest rate: 44000 becomes 48000, not
// 44100.
std::uint32_t snap_rate(std::uint32_t rate) {
  for (std::uint32_t r : {44100u, 48000u, 88200u, 96000u, 192000u})
    if (r == rate) return rate;
  return 48000;
}
// Any size outside the list falls back to 256, so 2048 gives 256 rather than 1024.
std::uint32_t snap_buffer(std::uint32_t frames) {
  for (std::uint32_t f : {64u, 128u, 256u, 512u, 1024u})
    if (f == frames) return frames;
  return 256;
}

// The standalone's edit target: the live rack of the voice editor, whose
// changes the batch commits to the history once and publishes.
class LiveRackTarget final : public EditTarget {
 public:
  // Keeps a reference, so the App must outlive the target; apply_actions creates one for each
  // batch, which starts both flags at false.
  explicit LiveRackTarget(App& app) : app_(app) {}

  // Gates the history commit at the end of the batch. Operations that push to the engine
  // themselves, such as undo and slot swap, leave it unset.
  bool rack_changed = false;
  // Forces an audio apply even when the requested settings are unchanged.
  bool restart = false;

  UiState& ui() override { return app_.ui; }
  // Hands out a copy, so changes to it reach the live rack only through replace_rack.
  RackState rack() override { return live(); }

  // Takes plain values, not normalized positions. An address with an invalid module or control
  // index returns early, so it neither alters the rack nor marks it as changed.
  void set_value(const ParamAddress& address, float plain) override {
    switch (address.op) {
      case ParamOp::kModuleEnabled: {
        // Has to precede the lookups below, which use the byte as a module kind and as an array
        // index.
        if (!valid_module(address.kind)) return;
        const bool on = plain >= 0.5f;
        rack::rack_module(live(), kind_of(address.kind)).enabled = on;
        // Enabling a module drops the stored expansion state of its card; disabling leaves that
        // state alone.
        if (on) app_.ui.card_expanded[address.kind].reset();
        break;
      }
      case ParamOp::kModuleControl: {
        if (!valid_module(address.kind)) return;
        const auto& d = catalogue::module_descriptor(kind_of(address.kind));
        if (address.index >= d.controls.size()) return;
        // Clamped at once to the range of this control's descriptor, unlike the master level
        // below.
        rack::rack_module(live(), kind_of(address.kind)).values[address.index] =
            catalogue::param_clamp_plain(d.controls[address.index], plain);
        break;
      }
      // The limits are applied when the batch ends.
      case ParamOp::kMasterLevel: live().level_db = plain; break;
      case ParamOp::kMasterLimiter: live().limiter = plain >= 0.5f; break;
      case ParamOp::kPeakGuard:
        // The mask keeps the control within 0..3, so 5 would address control 1.
        fx_core::output::peak_guard_set_control(
            live().guard, static_cast<fx_core::output::PeakGuardControl>(address.kind & 3), plain);
        break;
    }
    rack_changed = true;
  }
  // Converts the position to a plain value on the control's own scale and then takes the same path
  // as a plain edit. Both uses of the mask must agree, or the value would be scaled for one
  // control and stored in another.
  void set_guard_position(std::uint8_t control, float position) override {
    const auto c = static_cast<fx_core::output::PeakGuardControl>(control & 3);
    set_value(ParamAddress{ParamOp::kPeakGuard, static_cast<std::uint8_t>(control & 3), 0},
              fx_core::output::peak_guard_denormalize(c, position));
  }
  // Edit gestures need no bookkeeping here, since the batch is committed as a whole.
  void begin_edit(const ParamAddress&) override {}
  void end_edit(const ParamAddress&) override {}
  // The rack is stored in either case; with changed false it simply causes no history commit by
  // itself.
  void replace_rack(const RackState& rack, bool changed, std::optional<EnabledChange>) override {
    live() = rack;
    if (changed) rack_changed = true;
  }
  void set_guard_mode(fx_core::output::PeakGuardMode mode) override {
    live().guard.mode = mode;
    rack_changed = true;
  }
  // Expects a valid module byte, as it is used for the lookups without a check. The enabled flag
  // keeps its value.
  void reset_module(std::uint8_t module) override {
    const auto& d = catalogue::module_descriptor(kind_of(module));
    auto& values = rack::rack_module(live(), kind_of(module)).values;
    // Clears the slots beyond the descriptor's controls too, so no old values remain there.
    values.fill(0.0f);
    for (std::size_t i = 0; i < d.controls.size() && i < values.size(); ++i) values[i] = d.controls[i].default_value;
    rack_changed = true;
  }
  void reset_rack() override {
    live() = rack::default_rack_state();
    rack_changed = true;
  }

  std::uint8_t active_slot() const override { return app_.editor.active_slot; }
  // Exchanges the two racks and flips the slot number between 0 and 1. The engine is updated right
  // here because the swap does not mark the rack as changed.
  void swap_slots() override {
    std::swap(app_.editor.current, app_.editor.other_slot);
    app_.editor.active_slot = static_cast<std::uint8_t>(1 - app_.editor.active_slot);
    push_rack_to_engine(app_);
  }
  // Only the inactive slot is overwritten, so the audible rack stays the same and nothing is
  // pushed.
  void copy_slot() override { app_.editor.other_slot = app_.editor.current; }

  void save_current_voice() override { call(app_.voice_commands.save_current_voice); }
  void load_voice(const VoiceRequest& request) override {
    if (app_.voice_commands.request_load_voice) app_.voice_commands.request_load_voice(app_, request);
  }
  void save_voice_as(const std::string& name) override {
    if (app_.voice_commands.request_save_voice_as) app_.voice_commands.request_save_voice_as(app_, name);
  }
  // Deletes nothing yet; it only raises the prompt, which confirm_prompt or cancel_prompt then
  // settles.
  void request_delete_voice(const std::string& name) override { app_.ui.pending_prompt = prompt::DeleteVoice{name}; }
  void import_voice() override { call(app_.voice_commands.import_voice); }
  void export_voice() override { call(app_.voice_commands.export_voice); }
  void confirm_prompt() override { call(app_.voice_commands.confirm_pending_prompt); }
  void cancel_prompt() override { app_.ui.pending_prompt = std::monostate{}; }

  void settings_opened() override { app_.controller->start_device_listing(); }
  rk::expected<void, state::PresetError> open_presets_folder() override { return app_.open_presets_folder(); }
  void notify(std::string text) override { state::show_toast(app_.toasts, state::ToastKind::info, std::move(text)); }
  void report_failure(const state::PresetError& error) override {
    show_error_text(app_, engine::domain::preset::fmt_preset_error(error));
  }

  // Overload resolution picks the handler for the action's exact type. A kind without one lands in
  // the empty template and is ignored without a compile error.
  void own_action(const Action& action) override {
    std::visit([this](const auto& a) { own(a); }, action);
  }

 private:
  RackState& live() { return app_.editor.current; }

  void own(const action::ToggleBypass&) {
    app_.bypass = !app_.bypass;
    app_.controller->set_bypass(app_.bypass);
  }
  void own(const action::ToggleDemoRiff&) { app_.controller->toggle_demo_riff(); }
  void own(const action::SetMonitor& a) { app_.controller->set_monitor(a.mode); }
  void own(const action::SetTunerOpen& a) { app_.ui.tuner_open = a.open; }
  void own(const action::DiscardAndQuit&) {
    app_.ui.pending_prompt = std::monostate{};
    app_.close_confirmed = true;
  }
  // Closes only if can_close_now agrees, whereas DiscardAndQuit sets the flag unconditionally.
  void own(const action::RequestQuit&) {
    if (can_close_now(app_)) app_.close_confirmed = true;
  }
  void own(const action::ExportVst3Bundle&) { call(app_.voice_commands.export_vst3_bundle); }
  // Device, rate and buffer actions only edit the request; apply_actions notices the difference
  // after the loop and applies them all together.
  void own(const action::SetInputDevice& a) { app_.controller->requested().input_device = a.name; }
  void own(const action::SetOutputDevice& a) { app_.controller->requested().output_device = a.name; }
  void own(const action::SetSampleRate& a) {
    auto& r = app_.controller->requested();
    r.sample_rate = snap_rate(a.rate_hz);
    // Each of these two handlers snaps both fields, so the request leaves with a listed rate and a
    // listed buffer size whichever one was set.
    r.buffer_frames = snap_buffer(r.buffer_frames);
  }
  void own(const action::SetBufferFrames& a) {
    auto& r = app_.controller->requested();
    r.buffer_frames = a.frames;
    r.sample_rate = snap_rate(r.sample_rate);
    r.buffer_frames = snap_buffer(r.buffer_frames);
  }
  void own(const action::RestartAudio&) { restart = true; }
  // With no history entry to return to, nothing happens. The restored rack is pushed directly and
  // not marked as changed, so an undo alone is not committed as a new edit.
  void own(const action::Undo&) {
    if (auto r = history_undo(app_.editor.history)) {
      live() = *r;
      push_rack_to_engine(app_);
    }
  }
  void own(const action::Redo&) {
    if (auto r = history_redo(app_.editor.history)) {
      live() = *r;
      push_rack_to_engine(app_);
    }
  }
  void own(const action::SetAppearance& a) {
    app_.appearance = a.appearance;
    app_.settings.schema_version = state::kSettingsSchemaVersion;
    state::store_appearance_strings(app_.settings.appearance, a.appearance);
    queue_settings_save(app_);
  }
  // The shared kinds never arrive here.
  template <class T>
  void own(const T&) {}

  // Command hooks are optional; calling an empty std::function would throw std::bad_function_call.
  void call(const std::function<void(App&)>& seam) {
    if (seam) seam(app_);
  }

  App& app_;
};
}  // namespace

void apply_actions(App& app, const ActionQueue& actions) {
  if (actions.empty()) return;
  // Both copies must be taken before dispatch: this one is the state handed to the history commit,
  // the next one the baseline for detecting changed audio settings.
  const RackState before = app.editor.current;
  const AudioSettings requested_before = app.controller->requested();
  LiveRackTarget target{app};
  for (const Action& a : actions) dispatch_action(target, a);
  // Compares only the start and end of the batch, so several setting changes cause one apply, and
  // a change that is reverted within the batch causes none.
  if (target.restart || app.controller->requested() != requested_before)
    app.controller->apply_audio_settings(app.editor.current, app.settings.audio, app.toasts);
  // Runs before the commit so that history and engine receive the limited values; set_value stores
  // the master level unclamped and relies on this step.
  rack::sanitize_rack_state(app.editor.current);
  if (target.rack_changed) {
    const state::MonotonicNs now = app.clock ? app.clock() : state::steady_monotonic_clock()();
    // Pushes only when the commit returns true, and at most once however many edits the batch
    // held.
    if (commit_rack_edit(app.editor, before, batch_edit_key(actions), now)) push_rack_to_engine(app);
  }
}

}  // namespace rumble_kiln::application

// The dispatcher: one frame's actions in queue order, then at most one audio
// apply, one history commit and one snapshot publish.
#include <algorithm>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln/state/model/state.hpp"

namespace rumble_kiln::state {

namespace {
namespace rack = engine::domain::rack;
namespace catalogue = engine::domain::catalogue;
using catalogue::ModuleKind;

// Module numbers arrive as plain bytes and index arrays such as card_expanded, so the handlers
// that do so check them here first and ignore an action that is out of range.
constexpr bool valid_module(std::uint8_t m) { return m < rack::kModuleCount; }
ModuleKind kind_of(std::uint8_t m) { return static_cast<ModuleKind>(m); }
char slot_letter(std::uint8_t slot) { return slot == 0 ? 'A' : 'B'; }

// A rate outside the list becomes 48000, not its nearest neighbour: 176400 gives 48000 and not
// 192000.
std::uint32_t snap_rate(std::uint32_t rate) {
  for (std::uint32_t r : {44100u, 48000u, 88200u, 96000u, 192000u})
    if (r == rate) return rate;
  return 48000;
}
// Works like snap_rate with 256 as the fallback, so 2048 gives 256.
std::uint32_t snap_buffer(std::uint32_t frames) {
  for (std::uint32_t f : {64u, 128u, 256u, 512u, 1024u})
    if (f == frames) return frames;
  return 256;
}

// The visitor for one frame's actions. Handlers change the app at once, but only note in the two
// flags that the rack was edited or the audio should restart; apply_actions acts on the flags
// after the last action.
struct Batch {
  App& app;
  bool rack_changed = false;
  bool restart = false;

  RackState& live() { return app.editor.current; }

  void operator()(const action::SelectModule& a) { app.ui.selected_module = a.module; }
  void operator()(const action::SetModuleEnabled& a) {
    if (!valid_module(a.module)) return;
    rack::rack_module(live(), kind_of(a.module)).enabled = a.on;
    if (a.on) app.ui.card_expanded[a.module].reset();
    rack_changed = true;
  }
  void operator()(const action::AddModule& a) {
    if (!valid_module(a.module)) return;
    // A module that could not be inserted leaves the rack unchanged, yet it is still selected,
    // opened and revealed.
    if (rack::rack_chain_insert(live(), kind_of(a.module))) rack_changed = true;
    app.ui.selected_module = a.module;
    app.ui.card_expanded[a.module] = true;
    app.ui.reveal_module = a.module;
  }
  void operator()(const action::RemoveModule& a) {
    if (!valid_module(a.module)) return;
    if (rack::rack_chain_remove_and_disable(live(), kind_of(a.module))) rack_changed = true;
    app.ui.card_expanded[a.module].reset();
    // Removing the selected module moves the selection to the first one left in the chain, or to
    // kNoModule when the chain is empty. Another selection is kept.
    if (app.ui.selected_module == a.module) {
      const auto kinds = rack::rack_chain_kinds(live().chain);
      app.ui.selected_module = kinds.empty() ? kNoModule : static_cast<std::uint8_t>(kinds.front());
    }
  }
  void operator()(const action::MoveModule& a) {
    if (!valid_module(a.module)) return;
    if (rack::rack_chain_move(live().chain, kind_of(a.module), a.index)) rack_changed = true;
    app.ui.selected_module = a.module;
  }
  void operator()(const action::SwapModules& a) {
    if (!valid_module(a.a) || !valid_module(a.b)) return;
    if (rack::rack_chain_swap(live().chain, kind_of(a.a), kind_of(a.b))) rack_changed = true;
    app.ui.selected_module = a.a;
  }
  void operator()(const action::SetControl& a) {
    if (!valid_module(a.module)) return;
    const auto& d = catalogue::module_descriptor(kind_of(a.module));
    if (a.index >= d.controls.size()) return;
    rack::rack_module(live(), kind_of(a.module)).values[a.index] = catalogue::param_clamp_plain(d.controls[a.index], a.value);
    rack_changed = true;
  }
  void operator()(const action::ResetModule& a) {
    if (!valid_module(a.module)) return;
    const auto& d = catalogue::module_descriptor(kind_of(a.module));
    auto& values = rack::rack_module(live(), kind_of(a.module)).values;
    // Clearing the whole array first leaves 0 in the slots beyond the module's own controls; the
    // loop then fills in the defaults.
    values.fill(0.0f);
    for (std::size_t i = 0; i < d.controls.size() && i < values.size(); ++i) values[i] = d.controls[i].default_value;
    rack_changed = true;
  }
  void operator()(const action::ResetRack&) {
    live() = rack::default_rack_state();
    rack_changed = true;
  }
  // The edit markers change nothing here, but they stay in the queue that batch_edit_key reads for
  // the history commit.
  void operator()(const action::BeginEdit&) {}
  void operator()(const action::EndEdit&) {}
  void operator()(const action::SetMasterLevel& a) {
    // Stored as it comes; sanitize_rack_state goes over the rack once the batch is done.
    live().level_db = a.level_db;
    rack_changed = true;
  }
  void operator()(const action::SetLimiter& a) {
    live().limiter = a.on;
    rack_changed = true;
  }
  void operator()(const action::SetGuardMode& a) {
    live().guard.mode = a.mode == 1 ? fx_core::output::PeakGuardMode::kTruePeak : fx_core::output::PeakGuardMode::kLive;
    rack_changed = true;
  }
  void operator()(const action::SetGuardParam& a) {
    // The mask keeps the number within 0 to 3, so 5 selects control 1.
    const auto control = static_cast<fx_core::output::PeakGuardControl>(a.control & 3);
    fx_core::output::peak_guard_set_control(live().guard, control,
                                            fx_core::output::peak_guard_denormalize(control, a.position));
    rack_changed = true;
  }
  // Bypass is kept outside the rack, so it leaves rack_changed alone and makes no history entry.
  void operator()(const action::ToggleBypass&) {
    app.bypass = !app.bypass;
    app.controller->set_bypass(app.bypass);
  }
  void operator()(const action::SwapAB&) {
    // The racks trade places so that the editor's current one is still the live one, and 1 -
    // active_slot turns 0 into 1 and back. The handler pushes to the engine itself because
    // comparing slots does not count as a rack edit.
    std::swap(app.editor.current, app.editor.other_slot);
    app.editor.active_slot = static_cast<std::uint8_t>(1 - app.editor.active_slot);
    push_rack_to_engine(app);
    show_toast(app.toasts, ToastKind::info, std::string("Comparing Slot ") + slot_letter(app.editor.active_slot));
  }
  void operator()(const action::CopySlot&) {
    app.editor.other_slot = app.editor.current;
    const std::uint8_t active = app.editor.active_slot;
    show_toast(app.toasts, ToastKind::info,
               std::string("Copied Slot ") + slot_letter(active) + " \u2192 Slot " + slot_letter(1 - active));
  }
  void operator()(const action::ToggleDemoRiff&) { app.controller->toggle_demo_riff(); }
  void operator()(const action::SetMonitor& a) { app.controller->set_monitor(a.mode); }
  void operator()(const action::SetTunerOpen& a) { app.ui.tuner_open = a.open; }
  void operator()(const action::SetSettingsOpen& a) {
    app.ui.settings_open = a.open;
    if (a.open) app.controller->start_device_listing();
  }
  void operator()(const action::SetSaveSheetOpen& a) {
    app.ui.save_sheet_open = a.open;
    if (a.open) app.ui.save_name_focus_request = true;
  }
  void operator()(const action::OpenSaveVoice&) {
    app.ui.save_sheet_open = true;
    app.ui.save_name_focus_request = true;
  }
  void operator()(const action::SaveVoice&) { call(app.voice_commands.save_current_voice); }
  void operator()(const action::SetVoiceNameDraft& a) { app.ui.voice_name_draft = a.text; }
  void operator()(const action::LoadVoice& a) {
    if (app.voice_commands.request_load_voice) app.voice_commands.request_load_voice(app, a.request);
  }
  void operator()(const action::SaveVoiceAs& a) {
    if (app.voice_commands.request_save_voice_as) app.voice_commands.request_save_voice_as(app, a.name);
  }
  void operator()(const action::RequestDeleteVoice& a) { app.ui.pending_prompt = prompt::DeleteVoice{a.name}; }
  void operator()(const action::ImportVoice&) { call(app.voice_commands.import_voice); }
  void operator()(const action::ExportVoice&) { call(app.voice_commands.export_voice); }
  void operator()(const action::ConfirmPrompt&) { call(app.voice_commands.confirm_pending_prompt); }
  void operator()(const action::CancelPrompt&) { app.ui.pending_prompt = std::monostate{}; }
  void operator()(const action::DiscardAndQuit&) {
    app.ui.pending_prompt = std::monostate{};
    app.close_confirmed = true;
  }
  void operator()(const action::RequestQuit&) {
    if (can_close_now(app)) app.close_confirmed = true;
  }
  void operator()(const action::SetAboutOpen& a) { app.ui.about_open = a.open; }
  void operator()(const action::OpenPresetsFolder&) {
    if (auto opened = app.open_presets_folder(); !opened)
      show_error_text(app, engine::domain::preset::fmt_preset_error(opened.error()));
  }
  void operator()(const action::ExportVst3Bundle&) { call(app.voice_commands.export_vst3_bundle); }
  // Only the request changes here. apply_actions compares it with a copy taken before the batch
  // and applies the audio settings if they differ.
  void operator()(const action::SetInputDevice& a) { app.controller->requested().input_device = a.name; }
  void operator()(const action::SetOutputDevice& a) { app.controller->requested().output_device = a.name; }
  void operator()(const action::SetSampleRate& a) {
    auto& r = app.controller->requested();
    r.sample_rate = snap_rate(a.rate_hz);
    // The other half of the pair is snapped as well, so a request never combines a listed rate
    // with an unlisted buffer size.
    r.buffer_frames = snap_buffer(r.buffer_frames);
  }
  void operator()(const action::SetBufferFrames& a) {
    auto& r = app.controller->requested();
    r.buffer_frames = a.frames;
    r.sample_rate = snap_rate(r.sample_rate);
    r.buffer_frames = snap_buffer(r.buffer_frames);
  }
  void operator()(const action::RestartAudio&) { restart = true; }
  void operator()(const action::Undo&) {
    // Nothing happens when the history has no step to give. The restored rack is pushed directly
    // and rack_changed stays as it was, since setting it would commit the undo as a new edit.
    if (auto r = history_undo(app.editor.history)) {
      live() = *r;
      push_rack_to_engine(app);
    }
  }
  void operator()(const action::Redo&) {
    if (auto r = history_redo(app.editor.history)) {
      live() = *r;
      push_rack_to_engine(app);
    }
  }
  void operator()(const action::SetAppearance& a) {
    app.appearance = a.appearance;
    app.settings.schema_version = kSettingsSchemaVersion;
    store_appearance_strings(app.settings.appearance, a.appearance);
    queue_settings_save(app);
  }
  void operator()(const action::End&) {}

  // The voice commands are optional hooks, and calling an empty std::function would throw.
  void call(const std::function<void(App&)>& seam) {
    if (seam) seam(app);
  }
};
}  // namespace

void apply_actions(App& app, const ActionQueue& actions) {
  if (actions.empty()) return;
  // Both copies have to be taken before the first action runs: one is the state the history commit
  // starts from, the other shows whether the audio request changed.
  const RackState before = app.editor.current;
  const AudioSettings requested_before = app.controller->requested();
  Batch batch{app};
  for (const Action& a : actions) std::visit(batch, a);
  // Several device changes in one frame lead to a single apply, while RestartAudio forces one even
  // when the request is unchanged.
  if (batch.restart || app.controller->requested() != requested_before)
    app.controller->apply_audio_settings(app.editor.current, app.settings.audio, app.toasts);
  // Runs before the commit so that the history and the engine receive the corrected values.
  rack::sanitize_rack_state(app.editor.current);
  if (batch.rack_changed) {
    const MonotonicNs now = app.clock ? app.clock() : steady_monotonic_clock()();
    // The engine is updated only when the commit reports a change. The key made from the batch's
    // actions and the time go along with the rack as it was before them.
    if (commit_rack_edit(app.editor, before, batch_edit_key(actions), now)) push_rack_to_engine(app);
  }
}

}  // namespace rumble_kiln::state

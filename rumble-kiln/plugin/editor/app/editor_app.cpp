#include "rumble-kiln/plugin/editor/app/editor_app.hpp"

#include <fmt/format.h>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/parameter/address.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/plugin/module_state.hpp"
#include "rumble-kiln/application/actions/dispatch.hpp"
#include "rumble-kiln/state/status/status.hpp"
#include "rumble-kiln/views/shell/shell.hpp"

namespace rumble_kiln::application::editor {

namespace param = engine::domain::parameter;
namespace rack_ops = engine::domain::rack;
namespace catalogue = engine::domain::catalogue;
using param::ParamOp;

namespace {

bool meters_equal(const EditorSnapshot& a, const EditorSnapshot& b) {
  return a.input_db == b.input_db && a.output_db == b.output_db && a.output_rms_db == b.output_rms_db &&
         a.ceiling_db == b.ceiling_db && a.gain_reduction_db == b.gain_reduction_db && a.octave[0] == b.octave[0] &&
         a.octave[1] == b.octave[1] && a.envelope[0] == b.envelope[0] && a.envelope[1] == b.envelope[1] &&
         a.clip == b.clip;
}

// Exact comparison; a NaN anywhere counts as a change.
bool snapshots_equal(const EditorSnapshot& a, const EditorSnapshot& b) {
  return a.sample_rate == b.sample_rate && a.rack == b.rack && meters_equal(a, b);
}

ChainMeterReading meter_reading(const EditorSnapshot& s) {
  ChainMeterReading m;
  m.octave_a = s.octave[0];
  m.octave_b = s.octave[1];
  m.envelope_a = s.envelope[0];
  m.envelope_b = s.envelope[1];
  m.input_db = s.input_db;
  m.output_db = s.output_db;
  m.output_rms_db = s.output_rms_db;
  m.ceiling_db = s.ceiling_db;
  m.gain_reduction_db = s.gain_reduction_db;
  m.clip = s.clip;
  return m;
}

class HostEditorBridge final : public EditorBridge {
 public:
  explicit HostEditorBridge(std::shared_ptr<plugin::bridge::HostBridge> bridge) : bridge_(std::move(bridge)) {}
  EditorSnapshot snapshot() override { return bridge_->snapshot(); }
  std::optional<std::uint32_t> lookahead() override { return bridge_->lookahead(); }
  void begin_edit(std::uint16_t id) override { bridge_->begin_edit(id); }
  void perform_edit(std::uint16_t id, float value) override { bridge_->perform_edit(id, value); }
  void end_edit(std::uint16_t id) override { bridge_->end_edit(id); }
  void apply_rack_state(const RackState& rack) override { bridge_->apply_rack_state(rack); }
  std::string_view host_format() const override { return bridge_->host_format(); }

 private:
  std::shared_ptr<plugin::bridge::HostBridge> bridge_;
};

}  // namespace

std::shared_ptr<EditorBridge> editor_bridge_over(std::shared_ptr<plugin::bridge::HostBridge> bridge) {
  return std::make_shared<HostEditorBridge>(std::move(bridge));
}

EditorApp::EditorApp(std::shared_ptr<EditorBridge> bridge, EditorEnvironment env)
    : bank_(editor_bank_new(env.desktop)), status_(kHostedStatus), bridge_(std::move(bridge)), env_(std::move(env)) {
  if (!env_.open_presets_folder) env_.open_presets_folder = [] { return state::open_presets_folder(); };
  if (!env_.draw_shell) {
    env_.draw_shell = [](Region& root, const ShellViewModel& vm, UiState& ui) {
      return views::shell::draw_shell(root, vm, ui);
    };
  }
}

void EditorApp::host_context_sync(KitContext& ctx) {
  sync_host_language(theme_, ctx, status_, env_.language_environment);
  sync_host_dark(theme_, ctx, env_.initial_appearance);
}

void EditorApp::before_frame(KitContext& ctx) { host_context_sync(ctx); }

void EditorApp::begin_frame() {
  if (std::optional<RackState> imported = collect_task_result(bank_, status_)) install_rack(*imported, true);
  EditorSnapshot snapshot = bridge_->snapshot();
  if (!other_slot_) other_slot_ = snapshot.rack;
  ui_.sample_rate_hz = snapshot.sample_rate;
  ui_.lookahead_latency_samples = bridge_->lookahead();
  last_snapshot_ = std::move(snapshot);
}

void EditorApp::update(Region& root) {
  KitContext& ctx = root.ctx();
  if (ctx.pass_index() == 0) {
    host_context_sync(ctx);
    begin_frame();
    frame_slot_begin(frame_slot_, std::exchange(ui_, UiState{}));
  }
  // The application's tokens are installed on every pass.
  components::theme::apply_app_theme(editor_appearance(theme_), root);
  if (!frame_slot_.holding) return;
  UiState ui = std::exchange(frame_slot_.ui, UiState{});
  ActionQueue queue = std::exchange(frame_slot_.queue, ActionQueue{});
  const ShellViewModel vm = view_model(ctx);
  extend_action_queue(queue, env_.draw_shell(root, vm, ui));
  frame_slot_store(frame_slot_, std::move(ui), std::move(queue));
  if (ctx.will_discard()) return;
  auto [final_ui, actions] = frame_slot_take(frame_slot_);
  ui_ = std::move(final_ui);
  apply_actions(ctx, actions);
  if (!actions.empty() || std::exchange(bank_.repaint_requested, false)) ctx.request_repaint();
}

void EditorApp::on_exit() {
  if (!gesture_.open) return;
  bridge_->end_edit(gesture_.id);
  gesture_.open = false;
}

bool EditorApp::wants_repaint() {
  const EditorSnapshot snapshot = bridge_->snapshot();
  if (!last_snapshot_ || !snapshots_equal(snapshot, *last_snapshot_)) return true;
  return bridge_->lookahead() != ui_.lookahead_latency_samples || dialog_task_in_flight(bank_);
}

ShellViewModel EditorApp::view_model(KitContext& ctx) const {
  const bool chinese = ui_language_is_chinese(ctx);
  const EditorSnapshot snapshot = last_snapshot_.value_or(EditorSnapshot{});
  ShellViewModel vm;
  vm.embedded = true;
  vm.status_text = chinese && status_ == kHostedStatus ? std::string(kHostedStatusChinese) : status_;
  vm.status_detail = fmt::format("{} Hz \u00b7 {}", snapshot.sample_rate, bridge_->host_format());
  if (bank_.current_name) {
    vm.voice_name = *bank_.current_name;
  } else {
    vm.voice_name = chinese ? kHostProjectLabelChinese : kHostProjectLabel;
  }
  vm.voice_origin = bank_.origin;
  vm.voice_listing = bank_.voices;
  vm.presets_folder = bank_.folder_text;
  vm.appearance = editor_appearance(theme_);
  vm.active_slot = active_slot_;
  vm.meters = meter_reading(snapshot);
  vm.current_rack = snapshot.rack;
  AudioSettings rate;
  rate.sample_rate = snapshot.sample_rate;
  vm.applied_audio_settings = rate;
  vm.requested_audio_settings = rate;
  return vm;
}

void EditorApp::send(const std::vector<EditCommand>& commands) {
  for (const EditCommand& c : commands) {
    switch (c.kind) {
      case EditCommandKind::begin: bridge_->begin_edit(c.id); break;
      case EditCommandKind::perform: bridge_->perform_edit(c.id, c.value); break;
      default: bridge_->end_edit(c.id); break;
    }
  }
}

void EditorApp::announce_rack(const RackState& rack) {
  std::vector<EditCommand> commands;
  for (const std::uint16_t id : param::host_param_ids()) {
    if (!param::decode_param_id(id)) continue;
    gesture_value(gesture_, id, param::get_param_normalized(id, rack), commands);
  }
  send(commands);
}

void EditorApp::install_rack(const RackState& rack, bool fill_other_slot) {
  bridge_->apply_rack_state(rack);
  announce_rack(rack);
  if (!fill_other_slot) return;
  other_slot_ = rack;
  active_slot_ = 0;
}

// The plug-in editor's edit target: parameter values become host edits in
// gestures, chain changes and whole racks go to the processor through the
// bridge, notes go to the status line. No history.
class EditorApp::HostTarget final : public EditTarget {
 public:
  HostTarget(EditorApp& app, KitContext& ctx) : app_(app), ctx_(ctx) {}

  UiState& ui() override { return app_.ui_; }
  RackState rack() override { return app_.bridge_->snapshot().rack; }

  void set_value(const ParamAddress& address, float plain) override {
    std::vector<EditCommand> commands;
    edit_value(app_.gesture_, address, plain, commands);
    app_.send(commands);
  }
  void set_guard_position(std::uint8_t control, float position) override {
    std::vector<EditCommand> commands;
    edit_guard_position(app_.gesture_, control, position, commands);
    app_.send(commands);
  }
  void begin_edit(const ParamAddress& address) override {
    std::vector<EditCommand> commands;
    edit_begin(app_.gesture_, address, commands);
    app_.send(commands);
  }
  void end_edit(const ParamAddress& address) override {
    std::vector<EditCommand> commands;
    edit_end(app_.gesture_, address, commands);
    app_.send(commands);
  }
  void replace_rack(const RackState& rack, bool changed, std::optional<EnabledChange> enabled) override {
    if (!changed) return;
    app_.bridge_->apply_rack_state(rack);
    if (enabled) set_value(ParamAddress{ParamOp::kModuleEnabled, enabled->module, 0}, enabled->on ? 1.0f : 0.0f);
  }
  void set_guard_mode(fx_core::output::PeakGuardMode mode) override {
    RackState now = rack();
    if (now.guard.mode == mode) return;
    now.guard.mode = mode;
    app_.bridge_->apply_rack_state(now);
  }
  // The module's controls to their defaults; the enabled flag, the chain
  // and the slots without a host parameter stay.
  void reset_module(std::uint8_t module) override {
    const auto& controls = catalogue::module_descriptor(kind_of(module)).controls;
    for (std::size_t i = 0; i < controls.size() && i < rack_ops::kModuleValueSlots; ++i)
      set_value(ParamAddress{ParamOp::kModuleControl, module, i}, controls[i].default_value);
  }
  void reset_rack() override {
    clear_current_voice(app_.bank_);
    app_.install_rack(rack_ops::default_rack_state(), true);
  }

  std::uint8_t active_slot() const override { return app_.active_slot_; }
  void swap_slots() override {
    const RackState now = rack();
    const RackState back = app_.other_slot_.value_or(now);
    app_.other_slot_ = now;
    app_.install_rack(back, false);
    app_.active_slot_ = static_cast<std::uint8_t>(1 - app_.active_slot_);
  }
  void copy_slot() override { app_.other_slot_ = rack(); }

  void save_current_voice() override { editor::save_current_voice(app_.bank_, app_.ui_, app_.status_, rack()); }
  void load_voice(const VoiceRequest& request) override {
    if (auto loaded = editor::load_voice(app_.bank_, app_.status_, request)) app_.install_rack(*loaded, true);
  }
  void save_voice_as(const std::string& name) override {
    editor::save_voice_as(app_.bank_, app_.ui_, app_.status_, name, rack());
  }
  void request_delete_voice(const std::string& name) override {
    editor::request_delete_voice(app_.bank_, app_.ui_, name);
  }
  void import_voice() override { start_import(app_.bank_, app_.status_); }
  void export_voice() override { start_export(app_.bank_, app_.status_, rack()); }
  void confirm_prompt() override {
    if (auto loaded = editor::confirm_prompt(app_.bank_, app_.ui_, app_.status_, rack()))
      app_.install_rack(*loaded, true);
  }
  void cancel_prompt() override { editor::cancel_prompt(app_.bank_, app_.ui_); }

  // The host owns the audio devices: nothing to list.
  void settings_opened() override {}
  rk::expected<void, state::PresetError> open_presets_folder() override { return app_.env_.open_presets_folder(); }
  void notify(std::string text) override { app_.status_ = std::move(text); }
  void report_failure(const state::PresetError& error) override {
    app_.status_ = engine::domain::preset::preset_error_message(error);
  }

  // Of the standalone's own actions only the appearance has a meaning in a
  // host; bypass, demo riff, monitoring, tuner, quitting, bundle export,
  // audio devices and history do not.
  void own_action(const Action& action) override {
    if (const auto* a = std::get_if<action::SetAppearance>(&action))
      set_editor_appearance(app_.theme_, ctx_, a->appearance);
  }

 private:
  EditorApp& app_;
  KitContext& ctx_;
};

void EditorApp::apply_actions(KitContext& ctx, const ActionQueue& actions) {
  HostTarget target(*this, ctx);
  for (const Action& a : actions) dispatch_action(target, a);
}

std::unique_ptr<plugin::view::EditorApp> build_editor_app(std::shared_ptr<plugin::bridge::HostBridge> bridge) {
  EditorEnvironment env;
  env.initial_appearance = []() -> std::optional<state::PackedAppearance> {
    // The module's cell reads 0 until the module initialisation stored the
    // settings' appearance (which always has comfortable density, so is
    // never 0).
    const std::uint32_t word = plugin::initial_theme_word();
    return word == 0 ? std::nullopt : std::optional<state::PackedAppearance>(word);
  };
  return std::make_unique<EditorApp>(editor_bridge_over(std::move(bridge)), std::move(env));
}

}  // namespace rumble_kiln::application::editor

#include "rumble-kiln/state/editor/painter/editor_app.hpp"

#include <fmt/format.h>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/parameter/address.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/plugin/module_state.hpp"
#include "rumble-kiln/state/status/status.hpp"
#include "rumble-kiln/views/shell/shell.hpp"

namespace rumble_kiln::state::editor {

namespace param = engine::domain::parameter;
namespace rack_ops = engine::domain::rack;
namespace catalogue = engine::domain::catalogue;
using catalogue::ModuleKind;
using param::ParamOp;

namespace {

constexpr bool valid_module(std::uint8_t m) { return m < rack_ops::kModuleCount; }
ModuleKind kind_of(std::uint8_t m) { return static_cast<ModuleKind>(m); }
char slot_letter(std::uint8_t slot) { return slot == 0 ? 'A' : 'B'; }

ParamAddress enabled_address(std::uint8_t module) { return ParamAddress{ParamOp::kModuleEnabled, module, 0}; }

bool meters_equal(const EditorSnapshot& a, const EditorSnapshot& b) {
  return a.input_db == b.input_db && a.output_db == b.output_db && a.output_rms_db == b.output_rms_db &&
         a.ceiling_db == b.ceiling_db &&
         a.gain_reduction_db == b.gain_reduction_db && a.octave[0] == b.octave[0] && a.octave[1] == b.octave[1] &&
         a.envelope[0] == b.envelope[0] && a.envelope[1] == b.envelope[1] && a.clip == b.clip;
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
    : bank_(editor_bank_new(env.desktop)),
      status_(kHostedStatus),
      bridge_(std::move(bridge)),
      env_(std::move(env)) {
  if (!env_.open_presets_folder) env_.open_presets_folder = [] { return open_presets_folder(); };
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

void EditorApp::value(const ParamAddress& address, float normalized) {
  const std::optional<std::uint16_t> id = param::param_id_of(address);
  if (!id) return;
  std::vector<EditCommand> commands;
  gesture_value(gesture_, *id, normalized, commands);
  send(commands);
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

void EditorApp::apply_actions(KitContext& ctx, const ActionQueue& actions) {
  for (const Action& a : actions) {
    send(edit_commands_for_action(a, gesture_));
    handle(ctx, a);
  }
}

void EditorApp::handle(KitContext& ctx, const Action& action) {
  const auto current_rack = [&] { return bridge_->snapshot().rack; };
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, action::SelectModule>) {
          ui_.selected_module = a.module;
        } else if constexpr (std::is_same_v<T, action::AddModule>) {
          if (!valid_module(a.module)) return;
          RackState rack = current_rack();
          if (rack_ops::rack_chain_insert(rack, kind_of(a.module))) {
            bridge_->apply_rack_state(rack);
            value(enabled_address(a.module), 1.0f);
          }
          ui_.selected_module = a.module;
          ui_.card_expanded[a.module] = true;
          ui_.reveal_module = a.module;
        } else if constexpr (std::is_same_v<T, action::RemoveModule>) {
          if (!valid_module(a.module)) return;
          RackState rack = current_rack();
          if (rack_ops::rack_chain_remove_and_disable(rack, kind_of(a.module))) {
            bridge_->apply_rack_state(rack);
            value(enabled_address(a.module), 0.0f);
          }
          ui_.card_expanded[a.module].reset();
          if (ui_.selected_module == a.module) {
            const auto kinds = rack_ops::rack_chain_kinds(rack.chain);
            ui_.selected_module = kinds.empty() ? kNoModule : static_cast<std::uint8_t>(kinds.front());
          }
        } else if constexpr (std::is_same_v<T, action::MoveModule>) {
          if (!valid_module(a.module)) return;
          RackState rack = current_rack();
          if (rack_ops::rack_chain_move(rack.chain, kind_of(a.module), a.index)) bridge_->apply_rack_state(rack);
          ui_.selected_module = a.module;
        } else if constexpr (std::is_same_v<T, action::SwapModules>) {
          if (!valid_module(a.a) || !valid_module(a.b)) return;
          RackState rack = current_rack();
          if (rack_ops::rack_chain_swap(rack.chain, kind_of(a.a), kind_of(a.b))) bridge_->apply_rack_state(rack);
          ui_.selected_module = a.a;
        } else if constexpr (std::is_same_v<T, action::ResetModule>) {
          if (!valid_module(a.module)) return;
          const auto& controls = catalogue::module_descriptor(kind_of(a.module)).controls;
          for (std::size_t i = 0; i < controls.size() && i < rack_ops::kModuleValueSlots; ++i) {
            value(ParamAddress{ParamOp::kModuleControl, a.module, i},
                  catalogue::param_normalized_from_plain(controls[i], controls[i].default_value));
          }
        } else if constexpr (std::is_same_v<T, action::ResetRack>) {
          clear_current_voice(bank_);
          install_rack(rack_ops::default_rack_state(), true);
        } else if constexpr (std::is_same_v<T, action::SetGuardMode>) {
          RackState rack = current_rack();
          const auto mode = a.mode == 1 ? fx_core::output::PeakGuardMode::kTruePeak : fx_core::output::PeakGuardMode::kLive;
          if (rack.guard.mode == mode) return;
          rack.guard.mode = mode;
          bridge_->apply_rack_state(rack);
        } else if constexpr (std::is_same_v<T, action::SwapAB>) {
          const RackState now = current_rack();
          const RackState back = other_slot_.value_or(now);
          other_slot_ = now;
          install_rack(back, false);
          active_slot_ = static_cast<std::uint8_t>(1 - active_slot_);
          status_ = std::string("Comparing Slot ") + slot_letter(active_slot_);
        } else if constexpr (std::is_same_v<T, action::CopySlot>) {
          other_slot_ = current_rack();
          status_ = std::string("Copied Slot ") + slot_letter(active_slot_) + " \u2192 Slot " +
                    slot_letter(static_cast<std::uint8_t>(1 - active_slot_));
        } else if constexpr (std::is_same_v<T, action::SetSettingsOpen>) {
          ui_.settings_open = a.open;
        } else if constexpr (std::is_same_v<T, action::SetSaveSheetOpen>) {
          ui_.save_sheet_open = a.open;
          if (a.open) ui_.save_name_focus_request = true;
        } else if constexpr (std::is_same_v<T, action::OpenSaveVoice>) {
          ui_.save_sheet_open = true;
          ui_.save_name_focus_request = true;
        } else if constexpr (std::is_same_v<T, action::SetVoiceNameDraft>) {
          ui_.voice_name_draft = a.text;
        } else if constexpr (std::is_same_v<T, action::SaveVoice>) {
          save_current_voice(bank_, ui_, status_, current_rack());
        } else if constexpr (std::is_same_v<T, action::SaveVoiceAs>) {
          save_voice_as(bank_, ui_, status_, a.name, current_rack());
        } else if constexpr (std::is_same_v<T, action::LoadVoice>) {
          if (auto rack = load_voice(bank_, status_, a.request)) install_rack(*rack, true);
        } else if constexpr (std::is_same_v<T, action::RequestDeleteVoice>) {
          request_delete_voice(bank_, ui_, a.name);
        } else if constexpr (std::is_same_v<T, action::ImportVoice>) {
          start_import(bank_, status_);
        } else if constexpr (std::is_same_v<T, action::ExportVoice>) {
          start_export(bank_, status_, current_rack());
        } else if constexpr (std::is_same_v<T, action::ConfirmPrompt>) {
          if (auto rack = confirm_prompt(bank_, ui_, status_, current_rack())) install_rack(*rack, true);
        } else if constexpr (std::is_same_v<T, action::CancelPrompt>) {
          cancel_prompt(bank_, ui_);
        } else if constexpr (std::is_same_v<T, action::SetAboutOpen>) {
          ui_.about_open = a.open;
        } else if constexpr (std::is_same_v<T, action::OpenPresetsFolder>) {
          if (auto opened = env_.open_presets_folder(); !opened) {
            status_ = engine::domain::preset::fmt_preset_error(opened.error());
          }
        } else if constexpr (std::is_same_v<T, action::SetAppearance>) {
          set_editor_appearance(theme_, ctx, a.appearance);
        }
        // Everything else (bypass, demo riff, monitoring, tuner, quitting,
        // bundle export, audio devices, history) has no meaning in a host;
        // parameter edits were sent above.
      },
      action);
}

std::unique_ptr<plugin::view::EditorApp> build_editor_app(std::shared_ptr<plugin::bridge::HostBridge> bridge) {
  EditorEnvironment env;
  env.initial_appearance = []() -> std::optional<PackedAppearance> {
    // The module's cell reads 0 until the module initialisation stored the
    // settings' appearance (which always has comfortable density, so is
    // never 0).
    const std::uint32_t word = plugin::initial_theme_word();
    return word == 0 ? std::nullopt : std::optional<PackedAppearance>(word);
  };
  return std::make_unique<EditorApp>(editor_bridge_over(std::move(bridge)), std::move(env));
}

}  // namespace rumble_kiln::state::editor

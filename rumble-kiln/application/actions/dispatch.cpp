/*
 * Turns one action into calls on an edit target or writes to its UI state. Value actions are first
 * reduced to an address and a number and leave through set_value; the rest go through a
 * compile-time visit over the action variant. Chain edits share one pattern: check the module
 * byte, change a copy of the rack, hand it back with the changed flag, then adjust selection and
 * card state. Actions without a branch here go to the target's own_action.
 */
#include "rumble-kiln/application/actions/dispatch.hpp"

#include <type_traits>

#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::application {

namespace {

namespace rack = engine::domain::rack;
using engine::domain::catalogue::ModuleKind;
using engine::domain::parameter::ParamOp;

// The index is fixed at 0, so the module byte alone tells one enabled address from another.
ParamAddress enabled_address(std::uint8_t module) { return ParamAddress{ParamOp::kModuleEnabled, module, 0}; }

}  // namespace

bool valid_module(std::uint8_t module) { return module < rack::kModuleCount; }

// A bare cast without a range check; the branches below call valid_module first.
ModuleKind kind_of(std::uint8_t module) { return static_cast<ModuleKind>(module); }

// Shared by SetSaveSheetOpen and OpenSaveVoice, so both ways in ask for the focus. Closing the
// sheet clears only the open flag.
void open_save_sheet(UiState& ui) {
  ui.save_sheet_open = true;
  ui.save_name_focus_request = true;
}

// A byte such as 7 falls back to live instead of being cast to an enumerator that does not exist.
fx_core::output::PeakGuardMode guard_mode_of(std::uint8_t mode) {
  return mode == 1 ? fx_core::output::PeakGuardMode::kTruePeak : fx_core::output::PeakGuardMode::kLive;
}

char slot_letter(std::uint8_t slot) { return slot == 0 ? 'A' : 'B'; }

// A variant holds one alternative, so at most one test matches and their order is free. Flags
// become 1 or 0 because ValueEdit carries a single float: switching module 3 on gives the address
// {kModuleEnabled, 3, 0} with 1.0.
std::optional<ValueEdit> value_edit_of(const Action& action) {
  if (const auto* a = std::get_if<action::SetModuleEnabled>(&action))
    return ValueEdit{enabled_address(a->module), a->on ? 1.0f : 0.0f};
  if (const auto* a = std::get_if<action::SetControl>(&action))
    return ValueEdit{ParamAddress{ParamOp::kModuleControl, a->module, a->index}, a->value};
  if (const auto* a = std::get_if<action::SetMasterLevel>(&action))
    return ValueEdit{ParamAddress{ParamOp::kMasterLevel, 0, 0}, a->level_db};
  if (const auto* a = std::get_if<action::SetLimiter>(&action))
    return ValueEdit{ParamAddress{ParamOp::kMasterLimiter, 0, 0}, a->on ? 1.0f : 0.0f};
  return std::nullopt;
}

void dispatch_action(EditTarget& target, const Action& action) {
  // The return keeps value actions out of the visit, where they have no branch and would end up in
  // own_action as well.
  if (const std::optional<ValueEdit> edit = value_edit_of(action)) {
    target.set_value(edit->address, edit->plain);
    return;
  }
  UiState& ui = target.ui();
  // The lambda is instantiated once per action type and if constexpr discards the branches that do
  // not match, so a branch may use fields that only its own action has.
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, action::SelectModule>) {
          ui.selected_module = a.module;
        } else if constexpr (std::is_same_v<T, action::AddModule>) {
          // This leaves only the lambda, but nothing follows the visit, so a bad module byte drops
          // the whole action.
          if (!valid_module(a.module)) return;
          // The edit works on a copy; the target sees nothing of it until replace_rack.
          RackState edited = target.rack();
          const bool changed = rack::rack_chain_insert(edited, kind_of(a.module));
          target.replace_rack(edited, changed, EnabledChange{a.module, true});
          // These three also run when the chain did not change, so adding a module that is already
          // there still selects, expands and reveals its card.
          ui.selected_module = a.module;
          ui.card_expanded[a.module] = true;
          ui.reveal_module = a.module;
        } else if constexpr (std::is_same_v<T, action::RemoveModule>) {
          if (!valid_module(a.module)) return;
          RackState edited = target.rack();
          const bool changed = rack::rack_chain_remove_and_disable(edited, kind_of(a.module));
          target.replace_rack(edited, changed, EnabledChange{a.module, false});
          // Clearing the optional forgets the card's state instead of recording it as closed.
          ui.card_expanded[a.module].reset();
          // The selection moves only if it pointed at the removed module: to the first kind left
          // in the chain, or to kNoModule when the chain is now empty. It reads the edited copy,
          // so the result does not depend on what the target did with the edit.
          if (ui.selected_module == a.module) {
            const auto kinds = rack::rack_chain_kinds(edited.chain);
            ui.selected_module = kinds.empty() ? kNoModule : static_cast<std::uint8_t>(kinds.front());
          }
        } else if constexpr (std::is_same_v<T, action::MoveModule>) {
          if (!valid_module(a.module)) return;
          RackState edited = target.rack();
          const bool changed = rack::rack_chain_move(edited.chain, kind_of(a.module), a.index);
          // The move touches edited.chain alone, so no Enabled flag can have changed and none is
          // named.
          target.replace_rack(edited, changed, std::nullopt);
          ui.selected_module = a.module;
        } else if constexpr (std::is_same_v<T, action::SwapModules>) {
          // One bad byte drops the whole swap, before either is cast to a kind.
          if (!valid_module(a.a) || !valid_module(a.b)) return;
          RackState edited = target.rack();
          const bool changed = rack::rack_chain_swap(edited.chain, kind_of(a.a), kind_of(a.b));
          target.replace_rack(edited, changed, std::nullopt);
          ui.selected_module = a.a;
        } else if constexpr (std::is_same_v<T, action::ResetModule>) {
          if (valid_module(a.module)) target.reset_module(a.module);
        } else if constexpr (std::is_same_v<T, action::ResetRack>) {
          target.reset_rack();
        } else if constexpr (std::is_same_v<T, action::BeginEdit>) {
          target.begin_edit(a.address);
        } else if constexpr (std::is_same_v<T, action::EndEdit>) {
          target.end_edit(a.address);
        } else if constexpr (std::is_same_v<T, action::SetGuardMode>) {
          target.set_guard_mode(guard_mode_of(a.mode));
        } else if constexpr (std::is_same_v<T, action::SetGuardParam>) {
          target.set_guard_position(a.control, a.position);
        } else if constexpr (std::is_same_v<T, action::SwapAB>) {
          target.swap_slots();
          // The slot is read after the swap, so the note names the slot now in use: leaving slot 0
          // says Slot B.
          target.notify(std::string("Comparing Slot ") + slot_letter(target.active_slot()));
        } else if constexpr (std::is_same_v<T, action::CopySlot>) {
          target.copy_slot();
          // The other slot is 1 minus the active one, which needs the active slot to be 0 or 1.
          // With slot 1 active the note names B as the source and A as the destination.
          const std::uint8_t active = target.active_slot();
          target.notify(std::string("Copied Slot ") + slot_letter(active) + " \u2192 Slot " +
                        slot_letter(static_cast<std::uint8_t>(1 - active)));
        } else if constexpr (std::is_same_v<T, action::SetSettingsOpen>) {
          ui.settings_open = a.open;
          // Sent after the flag is set, and for each open action, even if the settings were open
          // already.
          if (a.open) target.settings_opened();
        } else if constexpr (std::is_same_v<T, action::SetSaveSheetOpen>) {
          if (a.open) {
            open_save_sheet(ui);
          } else {
            ui.save_sheet_open = false;
          }
        } else if constexpr (std::is_same_v<T, action::OpenSaveVoice>) {
          open_save_sheet(ui);
        } else if constexpr (std::is_same_v<T, action::SetVoiceNameDraft>) {
          ui.voice_name_draft = a.text;
        } else if constexpr (std::is_same_v<T, action::SetAboutOpen>) {
          ui.about_open = a.open;
        } else if constexpr (std::is_same_v<T, action::SaveVoice>) {
          target.save_current_voice();
        } else if constexpr (std::is_same_v<T, action::LoadVoice>) {
          target.load_voice(a.request);
        } else if constexpr (std::is_same_v<T, action::SaveVoiceAs>) {
          target.save_voice_as(a.name);
        } else if constexpr (std::is_same_v<T, action::RequestDeleteVoice>) {
          target.request_delete_voice(a.name);
        } else if constexpr (std::is_same_v<T, action::ImportVoice>) {
          target.import_voice();
        } else if constexpr (std::is_same_v<T, action::ExportVoice>) {
          target.export_voice();
        } else if constexpr (std::is_same_v<T, action::ConfirmPrompt>) {
          target.confirm_prompt();
        } else if constexpr (std::is_same_v<T, action::CancelPrompt>) {
          target.cancel_prompt();
        } else if constexpr (std::is_same_v<T, action::OpenPresetsFolder>) {
          // Success stays silent; only the error is passed on.
          if (auto opened = target.open_presets_folder(); !opened) target.report_failure(opened.error());
        } else if constexpr (std::is_same_v<T, action::End>) {
        } else {
          // The empty branch above keeps the end marker out of this catch-all. A new action type
          // without a branch or a value edit also lands here, with no compile error to point it
          // out.
          target.own_action(action);
        }
      },
      action);
}

}  // namespace rumble_kiln::application

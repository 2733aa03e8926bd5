#pragma once
// The one dispatcher of actions for both deliverables. What an action means
// is decided here once; where it lands is the edit target's business: the
// standalone's live rack with its undo history and snapshot mailbox, or the
// plug-in editor's host parameters, gestures and processor rack.
//
// Values cross as plain values with their address; converting them to what
// a host parameter carries is the target's job. The one exception is the
// peak guard, whose actions carry a normalized position by definition.
//
// GUI (or editor) thread only; targets may block on file dialogs.
#include <cstdint>
#include <optional>
#include <string>

#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/application/actions/action.hpp"

namespace rumble_kiln::application {

using engine::domain::rack::RackState;
struct UiState;

// A structural rack change's effect on one module's Enabled parameter.
struct EnabledChange {
  std::uint8_t module = 0;
  bool on = false;
};

class EditTarget {
 public:
  virtual ~EditTarget() = default;

  // The view state the frame lent back.
  virtual UiState& ui() = 0;
  // The rack an edit starts from (the live rack, or the processor's).
  virtual RackState rack() = 0;

  // One parameter's new plain value (enabled flags and the limiter as 0/1).
  virtual void set_value(const ParamAddress& address, float plain) = 0;
  // A peak guard control at a normalized position 0..1.
  virtual void set_guard_position(std::uint8_t control, float position) = 0;
  virtual void begin_edit(const ParamAddress& address) = 0;
  virtual void end_edit(const ParamAddress& address) = 0;
  // The rack after a chain action (add, remove, move, swap). `changed` is
  // what the chain operation reported; an unchanged result may still differ
  // (adding a module already in the chain switches it on). `enabled` names
  // the module whose Enabled flag a change set.
  virtual void replace_rack(const RackState& rack, bool changed, std::optional<EnabledChange> enabled) = 0;
  virtual void set_guard_mode(fx_core::output::PeakGuardMode mode) = 0;
  virtual void reset_module(std::uint8_t module) = 0;
  virtual void reset_rack() = 0;

  // A/B compare: the active slot, exchanging the slots (the active slot
  // flips), copying the active slot into the other one.
  virtual std::uint8_t active_slot() const = 0;
  virtual void swap_slots() = 0;
  virtual void copy_slot() = 0;

  // The voice commands.
  virtual void save_current_voice() = 0;
  virtual void load_voice(const VoiceRequest& request) = 0;
  virtual void save_voice_as(const std::string& name) = 0;
  virtual void request_delete_voice(const std::string& name) = 0;
  virtual void import_voice() = 0;
  virtual void export_voice() = 0;
  virtual void confirm_prompt() = 0;
  virtual void cancel_prompt() = 0;

  virtual void settings_opened() = 0;
  virtual rk::expected<void, engine::domain::preset::PresetError> open_presets_folder() = 0;
  // A short note (a toast in the standalone, the status line in a host) and
  // a failure to open the presets folder (the standalone shows the whole
  // sentence, a host's status line the failure's own message).
  virtual void notify(std::string text) = 0;
  virtual void report_failure(const engine::domain::preset::PresetError& error) = 0;

  // Actions only one deliverable gives a meaning (bypass, monitoring, audio
  // devices, history, quitting, the appearance, ...).
  virtual void own_action(const Action& action) = 0;
};

// Valid ModuleKind bytes are below the module count.
bool valid_module(std::uint8_t module);
// The kind a valid module byte names.
engine::domain::catalogue::ModuleKind kind_of(std::uint8_t module);
// Opens the save sheet with its name field asked to take the focus.
void open_save_sheet(UiState& ui);
// The guard mode byte of SetGuardMode: 1 true peak, anything else live.
fx_core::output::PeakGuardMode guard_mode_of(std::uint8_t mode);
// "A" for slot 0, "B" for slot 1.
char slot_letter(std::uint8_t slot);

// The parameter and plain value a value action sets; none for other kinds.
struct ValueEdit {
  ParamAddress address{};
  float plain = 0.0f;
};
std::optional<ValueEdit> value_edit_of(const Action& action);

// Applies one action to the target.
void dispatch_action(EditTarget& target, const Action& action);

}  // namespace rumble_kiln::application

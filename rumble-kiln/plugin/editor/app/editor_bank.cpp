/*
 * Runs the editor's voice operations on the editor thread and pushes file dialogs out to detached
 * threads. Saves, deletes, imports and exports wrap the bank and the status line in an
 * EditorVoices target, through which the shared voice steps report back. A dialog's answer travels
 * from DialogSender through a locked channel to the DialogReceiver kept in bank.task, where it
 * waits until collect_task_result polls for it. Loaded and imported racks are only returned, so
 * the caller has to install them.
 */
#include "rumble-kiln/plugin/editor/app/editor_bank.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/application/voice/commands.hpp"
#include "rumble-kiln/application/voice/wording.hpp"

namespace rumble_kiln::application::editor {

namespace preset = engine::domain::preset;

// Owned jointly by both ends, so it lives as long as either does: if the bank goes away while a
// dialog is open, the thread still has a valid channel to write to. Both fields are read and
// written under the mutex.
struct DialogReceiver::Channel {
  std::mutex mutex;
  std::optional<DialogChoice> value;
  // Set after a successful send too, so on its own it does not mean that the dialog failed; value
  // has to be checked first.
  bool sender_gone = false;
};

namespace {

using application::voice::VoiceMessage;

std::string failure_text(const state::PresetError& error) {
  return application::voice::kEditorWording.failure_text(error);
}

std::string message(VoiceMessage m, std::string_view name, std::string_view reason = {}) {
  return application::voice::voice_message(application::voice::kEditorWording, m, name, reason);
}

// Name and origin change together because save_current_voice and confirm_prompt test them as a
// pair.
void make_current(EditorBank& bank, std::string name, VoiceOrigin origin) {
  bank.current_name = std::move(name);
  bank.origin = origin;
}

// The plug-in editor's side of the shared voice steps: the status line (with
// a repaint), the bank's current voice and list, the save bar, and the rack
// an import hands to the frame update.
class EditorVoices final : public application::voice::VoiceTarget {
 public:
  // ui is passed only for saves, which have a save sheet to close; deletes, imports and exports
  // leave it null.
  EditorVoices(EditorBank& bank, std::string& status, UiState* ui = nullptr) : bank_(bank), status_(status), ui_(ui) {}
  const application::voice::VoiceWording& wording() const override { return application::voice::kEditorWording; }
  // The toast kind is dropped: there is one status line, and each new text replaces the last.
  void notify(state::ToastKind, std::string text) override {
    bank_.repaint_requested = true;
    status_ = std::move(text);
  }
  // The sheet closes and the draft clears only in this callback, so a save that never gets here
  // keeps the typed name for another try.
  void voice_saved(const std::string& stored, const RackState&) override {
    make_current(bank_, stored, VoiceOrigin::user);
    refresh_voice_list(bank_);
    if (ui_ != nullptr) {
      ui_->save_sheet_open = false;
      ui_->voice_name_draft.clear();
    }
  }
  // The callback cannot return a rack, so it is parked in imported until collect_task_result moves
  // it out.
  void voice_imported(const std::string& name, const RackState& rack) override {
    make_current(bank_, name, VoiceOrigin::user);
    refresh_voice_list(bank_);
    imported = rack;
  }

  std::optional<RackState> imported;

 private:
  EditorBank& bank_;
  std::string& status_;
  UiState* ui_;
};

// The sending end: sends at most once, and marks the channel when the
// thread lets go of it without sending.
class DialogSender {
 public:
  explicit DialogSender(std::shared_ptr<DialogReceiver::Channel> channel) : channel_(std::move(channel)) {}
  DialogSender(DialogSender&&) = default;
  // A moved-from sender has a null channel and must stay silent, or it would report the sender
  // gone while its successor is still alive.
  ~DialogSender() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    channel_->sender_gone = true;
  }
  void send(DialogChoice choice) {
    std::lock_guard lock(channel_->mutex);
    // An answer still waiting to be collected is not overwritten by a second one.
    if (!channel_->value) channel_->value = std::move(choice);
  }

 private:
  std::shared_ptr<DialogReceiver::Channel> channel_;
};

rk::expected<DialogReceiver, std::string> spawn_dialog(const BankDesktop& desktop, std::function<DialogChoice()> pick) {
  auto channel = std::make_shared<DialogReceiver::Channel>();
  // std::function needs a copyable callable and DialogSender can only be moved, so the lambda
  // captures a shared_ptr to it.
  auto sender = std::make_shared<DialogSender>(channel);
  auto started = desktop.start_thread([sender, pick = std::move(pick)]() mutable {
    try {
      // An unset picker still answers, with nullopt, so the receiver sees received and not ended.
      sender->send(pick ? pick() : DialogChoice(std::nullopt));
    } catch (...) {
      // A picker that fails this way sends nothing; the task is dropped.
    }
    // Dropping the thread's reference here lets the sender's destructor mark the channel. After a
    // throwing picker no value was stored, so the next poll gives ended and the task disappears
    // without a status text.
    sender.reset();
  });
  if (!started) return rk::unexpected(std::move(started.error()));
  return DialogReceiver(std::move(channel));
}

}  // namespace

// Never waits for the dialog; it takes the lock just long enough to look. The value is tested
// before sender_gone, so an answer sent right before the thread finished is still delivered.
DialogReceiver::Poll DialogReceiver::try_receive(std::optional<DialogChoice>& out) {
  std::lock_guard lock(channel_->mutex);
  if (channel_->value) {
    out = std::move(channel_->value);
    // A moved-from optional still counts as holding a value; without the reset the next poll would
    // report received again with an emptied answer.
    channel_->value.reset();
    return Poll::received;
  }
  return channel_->sender_gone ? Poll::ended : Poll::waiting;
}

BankDesktop native_bank_desktop() {
  BankDesktop d;
  d.pick_import_path = [] { return application::voice::pick_voice_import_path(); };
  d.pick_export_path = [](std::string_view name) { return application::voice::pick_voice_export_path(name); };
  d.start_thread = [](std::function<void()> body) -> rk::expected<void, std::string> {
    try {
      // Detached, so nothing has to join it and closing the editor does not wait for an open
      // dialog. The constructor throws when the system can start no thread, which becomes an error
      // text below.
      std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
      return rk::unexpected(e.code().message());
    }
    return {};
  };
  return d;
}

EditorBank editor_bank_new(BankDesktop desktop) {
  EditorBank bank;
  bank.desktop = std::move(desktop);
  bank.folder_text = state::presets_dir_display();
  refresh_voice_list(bank);
  return bank;
}

// Replaces the whole vector, so references to earlier entries do not survive the call.
void refresh_voice_list(EditorBank& bank) { bank.voices = state::build_voice_listing(); }

bool dialog_task_in_flight(const EditorBank& bank) { return !std::holds_alternative<std::monostate>(bank.task); }

void clear_current_voice(EditorBank& bank) {
  bank.current_name.reset();
  bank.origin = VoiceOrigin::unsaved;
}

// Returns a rack only on success. The current voice is changed only once the rack is in hand, so a
// failed load leaves the previous name and origin in place.
std::optional<RackState> load_voice(EditorBank& bank, std::string& status, const VoiceRequest& request) {
  if (!request.user) {
    std::optional<RackState> rack = preset::factory_voice_state(request.name);
    if (!rack) return std::nullopt;
    make_current(bank, request.name, VoiceOrigin::factory);
    status = message(VoiceMessage::kLoaded, request.name);
    bank.repaint_requested = true;
    return rack;
  }
  // Two layers of failure: an empty optional means there is no such voice, while an error inside
  // it means the voice was found but could not be read.
  std::optional<rk::expected<RackState, state::PresetError>> rack = application::voice::read_user_voice(request.name);
  if (!rack) {
    // The requested name came from a list that is now out of date, so it is read again.
    refresh_voice_list(bank);
    status = message(VoiceMessage::kNotFound, request.name);
    return std::nullopt;
  }
  bank.repaint_requested = true;
  if (!*rack) {
    status = message(VoiceMessage::kLoadFailed, request.name, failure_text(rack->error()));
    return std::nullopt;
  }
  make_current(bank, request.name, VoiceOrigin::user);
  status = message(VoiceMessage::kLoaded, request.name);
  return std::move(**rack);
}

void save_voice(EditorBank& bank, UiState& ui, std::string& status, std::string_view name, const RackState& rack) {
  EditorVoices target(bank, status, &ui);
  application::voice::save_voice(target, name, rack);
}

void save_current_voice(EditorBank& bank, UiState& ui, std::string& status, const RackState& rack) {
  // Only a user voice can be saved in place; with a factory voice or none current, this does
  // nothing.
  if (bank.origin != VoiceOrigin::user || !bank.current_name) return;
  // A copy, because a successful save assigns bank.current_name in voice_saved while the name
  // passed in is still in use.
  const std::string name = *bank.current_name;
  save_voice(bank, ui, status, name, rack);
}

void save_voice_as(EditorBank& bank, UiState& ui, std::string& status, std::string_view name, const RackState& rack) {
  EditorVoices target(bank, status, &ui);
  // The shared step gets the prompt slot so that it can ask before overwriting; confirm_prompt
  // later carries out the answer.
  application::voice::save_voice_as(target, ui.pending_prompt, name, rack);
}

// Deletes nothing yet: it only sets the prompt, replacing one already pending, and confirm_prompt
// does the work.
void request_delete_voice(EditorBank& bank, UiState& ui, std::string name) {
  ui.pending_prompt = prompt::DeleteVoice{std::move(name)};
  bank.repaint_requested = true;
}

std::optional<RackState> confirm_prompt(EditorBank& bank, UiState& ui, std::string& status, const RackState& rack) {
  // Taken out before acting, so the prompt is closed whatever the outcome and a second confirm
  // finds nothing to do.
  const PendingPrompt pending = std::exchange(ui.pending_prompt, std::monostate{});
  if (const auto* overwrite = std::get_if<prompt::Overwrite>(&pending)) {
    // The prompt supplies only the name; the rack written is the one passed in at confirmation.
    save_voice(bank, ui, status, overwrite->name, rack);
    return std::nullopt;
  }
  if (const auto* switching = std::get_if<prompt::SwitchVoice>(&pending)) {
    return load_voice(bank, status, switching->request);
  }
  const auto* deleting = std::get_if<prompt::DeleteVoice>(&pending);
  if (deleting == nullptr) return std::nullopt;
  EditorVoices target(bank, status);
  if (!application::voice::delete_user_voice(target, deleting->name)) return std::nullopt;
  refresh_voice_list(bank);
  // The origin is compared as well, so a current factory voice with the same name as the deleted
  // user voice stays current.
  if (bank.origin == VoiceOrigin::user && bank.current_name == deleting->name) clear_current_voice(bank);
  return std::nullopt;
}

void cancel_prompt(EditorBank& bank, UiState& ui) {
  ui.pending_prompt = std::monostate{};
  bank.repaint_requested = true;
}

void start_import(EditorBank& bank, std::string& status) {
  bank.repaint_requested = true;
  if (dialog_task_in_flight(bank)) return;
  auto receiver = spawn_import_dialog(bank.desktop);
  if (!receiver) {
    EditorVoices target(bank, status);
    // A thread that cannot start is reported through the same step as a dialog's own error, so
    // both are worded in one place.
    application::voice::import_chosen(target, rk::unexpected(std::move(receiver.error())));
    return;
  }
  bank.task = ImportTask{std::move(*receiver)};
}

// The task keeps its own copy of the name and rack, so the export writes the sound as it was when
// requested, even if it is edited while the dialog is open.
void start_export(EditorBank& bank, std::string& status, const RackState& rack) {
  bank.repaint_requested = true;
  if (dialog_task_in_flight(bank)) return;
  std::string name = bank.current_name.value_or(std::string(kDefaultExportName));
  auto receiver = spawn_export_dialog(bank.desktop, name);
  if (!receiver) {
    EditorVoices target(bank, status);
    application::voice::export_chosen(target, rk::unexpected(std::move(receiver.error())), name, rack);
    return;
  }
  bank.task = ExportTask{std::move(*receiver), std::move(name), rack};
}

std::optional<RackState> collect_task_result(EditorBank& bank, std::string& status) {
  // The slot is emptied first and refilled only while the dialog is still waiting; every other
  // outcome leaves the bank free for the next dialog.
  BankTask task = std::exchange(bank.task, std::monostate{});
  if (std::holds_alternative<std::monostate>(task)) return std::nullopt;
  DialogReceiver& receiver = std::holds_alternative<ImportTask>(task) ? std::get<ImportTask>(task).receiver
                                                                      : std::get<ExportTask>(task).receiver;
  std::optional<DialogChoice> answer;
  switch (receiver.try_receive(answer)) {
    // receiver refers into task, so it must not be used after this move.
    case DialogReceiver::Poll::waiting: bank.task = std::move(task); return std::nullopt;
    case DialogReceiver::Poll::ended: return std::nullopt;
    case DialogReceiver::Poll::received: break;
  }
  EditorVoices target(bank, status);
  if (std::holds_alternative<ImportTask>(task)) {
    application::voice::import_chosen(target, *answer);
    // Empty unless the import step reached voice_imported.
    return std::move(target.imported);
  }
  const ExportTask& exporting = std::get<ExportTask>(task);
  application::voice::export_chosen(target, *answer, exporting.name, exporting.rack);
  return std::nullopt;
}

rk::expected<DialogReceiver, std::string> spawn_import_dialog(const BankDesktop& desktop) {
  return spawn_dialog(desktop, desktop.pick_import_path);
}

rk::expected<DialogReceiver, std::string> spawn_export_dialog(const BankDesktop& desktop, std::string suggested_name) {
  auto pick = desktop.pick_export_path;
  // The thread can outlive the caller, so the closure owns the picker and the name that is passed
  // to it as a view.
  return spawn_dialog(desktop, [pick = std::move(pick), name = std::move(suggested_name)]() -> DialogChoice {
    return pick ? pick(name) : DialogChoice(std::nullopt);
  });
}

}  // namespace rumble_kiln::application::editor

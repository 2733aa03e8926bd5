#include "rumble-kiln/plugin/editor/app/editor_bank.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/application/voice/commands.hpp"
#include "rumble-kiln/application/voice/wording.hpp"

namespace rumble_kiln::state::editor {

namespace preset = engine::domain::preset;

struct DialogReceiver::Channel {
  std::mutex mutex;
  std::optional<DialogChoice> value;
  bool sender_gone = false;
};

namespace {

using voice::VoiceMessage;

std::string failure_text(const PresetError& error) { return preset::fmt_preset_error(error); }

std::string message(VoiceMessage m, std::string_view name, std::string_view reason = {}) {
  return voice::voice_message(voice::kEditorWording, m, name, reason);
}

void make_current(EditorBank& bank, std::string name, VoiceOrigin origin) {
  bank.current_name = std::move(name);
  bank.origin = origin;
}

// The sending end: sends at most once, and marks the channel when the
// thread lets go of it without sending.
class DialogSender {
 public:
  explicit DialogSender(std::shared_ptr<DialogReceiver::Channel> channel) : channel_(std::move(channel)) {}
  DialogSender(DialogSender&&) = default;
  ~DialogSender() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    channel_->sender_gone = true;
  }
  void send(DialogChoice choice) {
    std::lock_guard lock(channel_->mutex);
    if (!channel_->value) channel_->value = std::move(choice);
  }

 private:
  std::shared_ptr<DialogReceiver::Channel> channel_;
};

rk::expected<DialogReceiver, std::string> spawn_dialog(const BankDesktop& desktop, std::function<DialogChoice()> pick) {
  auto channel = std::make_shared<DialogReceiver::Channel>();
  auto sender = std::make_shared<DialogSender>(channel);
  auto started = desktop.start_thread([sender, pick = std::move(pick)]() mutable {
    try {
      sender->send(pick ? pick() : DialogChoice(std::nullopt));
    } catch (...) {
      // A picker that fails this way sends nothing; the task is dropped.
    }
    sender.reset();
  });
  if (!started) return rk::unexpected(std::move(started.error()));
  return DialogReceiver(std::move(channel));
}

}  // namespace

DialogReceiver::Poll DialogReceiver::try_receive(std::optional<DialogChoice>& out) {
  std::lock_guard lock(channel_->mutex);
  if (channel_->value) {
    out = std::move(channel_->value);
    channel_->value.reset();
    return Poll::received;
  }
  return channel_->sender_gone ? Poll::ended : Poll::waiting;
}

BankDesktop native_bank_desktop() {
  BankDesktop d;
  d.pick_import_path = [] { return voice::pick_voice_import_path(); };
  d.pick_export_path = [](std::string_view name) { return voice::pick_voice_export_path(name); };
  d.start_thread = [](std::function<void()> body) -> rk::expected<void, std::string> {
    try {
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
  bank.folder_text = presets_dir_display();
  refresh_voice_list(bank);
  return bank;
}

void refresh_voice_list(EditorBank& bank) { bank.voices = build_voice_listing(); }

bool dialog_task_in_flight(const EditorBank& bank) { return !std::holds_alternative<std::monostate>(bank.task); }

void clear_current_voice(EditorBank& bank) {
  bank.current_name.reset();
  bank.origin = VoiceOrigin::unsaved;
}

std::optional<RackState> load_voice(EditorBank& bank, std::string& status, const VoiceRequest& request) {
  if (!request.user) {
    std::optional<RackState> rack = preset::factory_voice_state(request.name);
    if (!rack) return std::nullopt;
    make_current(bank, request.name, VoiceOrigin::factory);
    status = message(VoiceMessage::kLoaded, request.name);
    bank.repaint_requested = true;
    return rack;
  }
  const std::optional<BankEntry> entry = voice::find_user_voice(request.name);
  if (!entry) {
    refresh_voice_list(bank);
    status = message(VoiceMessage::kNotFound, request.name);
    return std::nullopt;
  }
  bank.repaint_requested = true;
  auto document = read_voice_file(entry->path);
  auto rack = document ? preset::rack_state_from_preset(*document)
                       : rk::expected<RackState, PresetError>(rk::unexpected(document.error()));
  if (!rack) {
    status = message(VoiceMessage::kLoadFailed, request.name, failure_text(rack.error()));
    return std::nullopt;
  }
  make_current(bank, request.name, VoiceOrigin::user);
  status = message(VoiceMessage::kLoaded, request.name);
  return *rack;
}

void save_voice(EditorBank& bank, UiState& ui, std::string& status, std::string_view name, const RackState& rack) {
  bank.repaint_requested = true;
  auto saved = save_voice_to_bank(name, rack);
  if (!saved) {
    status = message(VoiceMessage::kSaveFailed, name, failure_text(saved.error()));
    return;
  }
  make_current(bank, *saved, VoiceOrigin::user);
  refresh_voice_list(bank);
  ui.save_sheet_open = false;
  ui.voice_name_draft.clear();
  status = message(VoiceMessage::kSaved, *saved);
}

void save_current_voice(EditorBank& bank, UiState& ui, std::string& status, const RackState& rack) {
  if (bank.origin != VoiceOrigin::user || !bank.current_name) return;
  const std::string name = *bank.current_name;
  save_voice(bank, ui, status, name, rack);
}

void save_voice_as(EditorBank& bank, UiState& ui, std::string& status, std::string_view name, const RackState& rack) {
  voice::SaveAsStep step = voice::save_as_step(name);
  switch (step.kind) {
    case voice::SaveAsStep::Kind::kNameNeeded: status = voice::kEditorWording.name_needed; return;
    case voice::SaveAsStep::Kind::kConfirmOverwrite:
      ui.pending_prompt = prompt::Overwrite{std::move(step.name)};
      return;
    case voice::SaveAsStep::Kind::kSave: save_voice(bank, ui, status, step.name, rack); return;
  }
}

void request_delete_voice(EditorBank& bank, UiState& ui, std::string name) {
  ui.pending_prompt = prompt::DeleteVoice{std::move(name)};
  bank.repaint_requested = true;
}

std::optional<RackState> confirm_prompt(EditorBank& bank, UiState& ui, std::string& status, const RackState& rack) {
  const PendingPrompt pending = std::exchange(ui.pending_prompt, std::monostate{});
  if (const auto* overwrite = std::get_if<prompt::Overwrite>(&pending)) {
    save_voice(bank, ui, status, overwrite->name, rack);
    return std::nullopt;
  }
  if (const auto* switching = std::get_if<prompt::SwitchVoice>(&pending)) {
    return load_voice(bank, status, switching->request);
  }
  const auto* deleting = std::get_if<prompt::DeleteVoice>(&pending);
  if (deleting == nullptr) return std::nullopt;
  const std::optional<BankEntry> entry = voice::find_user_voice(deleting->name);
  if (!entry) return std::nullopt;
  bank.repaint_requested = true;
  if (auto removed = delete_voice_file(entry->path); !removed) {
    status = message(VoiceMessage::kDeleteFailed, deleting->name, failure_text(removed.error()));
    return std::nullopt;
  }
  refresh_voice_list(bank);
  if (bank.origin == VoiceOrigin::user && bank.current_name == deleting->name) clear_current_voice(bank);
  status = message(VoiceMessage::kDeleted, deleting->name);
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
    status = std::string(voice::kImportFailed) + receiver.error();
    return;
  }
  bank.task = ImportTask{std::move(*receiver)};
}

void start_export(EditorBank& bank, std::string& status, const RackState& rack) {
  bank.repaint_requested = true;
  if (dialog_task_in_flight(bank)) return;
  std::string name = bank.current_name.value_or(std::string(kDefaultExportName));
  auto receiver = spawn_export_dialog(bank.desktop, name);
  if (!receiver) {
    status = std::string(voice::kExportFailed) + receiver.error();
    return;
  }
  bank.task = ExportTask{std::move(*receiver), std::move(name), rack};
}

std::optional<RackState> collect_task_result(EditorBank& bank, std::string& status) {
  BankTask task = std::exchange(bank.task, std::monostate{});
  if (std::holds_alternative<std::monostate>(task)) return std::nullopt;
  DialogReceiver& receiver = std::holds_alternative<ImportTask>(task) ? std::get<ImportTask>(task).receiver
                                                                      : std::get<ExportTask>(task).receiver;
  std::optional<DialogChoice> answer;
  switch (receiver.try_receive(answer)) {
    case DialogReceiver::Poll::waiting: bank.task = std::move(task); return std::nullopt;
    case DialogReceiver::Poll::ended: return std::nullopt;
    case DialogReceiver::Poll::received: break;
  }
  const bool importing = std::holds_alternative<ImportTask>(task);
  const DialogChoice& chosen = *answer;
  if (chosen && !*chosen) return std::nullopt;  // cancelled
  bank.repaint_requested = true;
  if (!chosen) {
    status = std::string(importing ? voice::kImportFailed : voice::kExportFailed) + chosen.error();
    return std::nullopt;
  }
  if (importing) {
    auto imported = voice::import_voice_file(**chosen);
    if (!imported) {
      status = std::string(voice::kImportFailed) + failure_text(imported.error());
      return std::nullopt;
    }
    make_current(bank, imported->second, VoiceOrigin::user);
    refresh_voice_list(bank);
    status = message(VoiceMessage::kImported, imported->second);
    return imported->first;
  }
  const ExportTask& exporting = std::get<ExportTask>(task);
  if (auto written = voice::export_voice_file(**chosen, exporting.name, exporting.rack); !written) {
    status = std::string(voice::kExportFailed) + failure_text(written.error());
    return std::nullopt;
  }
  status = message(VoiceMessage::kExported, exporting.name);
  return std::nullopt;
}

rk::expected<DialogReceiver, std::string> spawn_import_dialog(const BankDesktop& desktop) {
  return spawn_dialog(desktop, desktop.pick_import_path);
}

rk::expected<DialogReceiver, std::string> spawn_export_dialog(const BankDesktop& desktop, std::string suggested_name) {
  auto pick = desktop.pick_export_path;
  return spawn_dialog(desktop, [pick = std::move(pick), name = std::move(suggested_name)]() -> DialogChoice {
    return pick ? pick(name) : DialogChoice(std::nullopt);
  });
}

}  // namespace rumble_kiln::state::editor

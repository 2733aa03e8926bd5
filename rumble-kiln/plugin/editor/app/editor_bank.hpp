#pragma once
// The plug-in editor's voice handling over the shared voice bank: load,
// save, save as (with the overwrite prompt), delete (with its prompt),
// import and export. Outcomes are one status line each. File dialogs run on
// short-lived detached threads of their own; the frame update collects what
// they chose, so the editor thread never waits for a dialog.
//
// Editor thread, except the dialog threads, which touch only their own
// channel end.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.hpp"
#include "rumble-kiln/state/desktop/file_dialog.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::application::editor {

using state::desktop::DialogChoice;

inline constexpr std::string_view kDefaultExportName = "Custom Bass";

// What the bank asks of the desktop: the two file pickers (each blocks until
// its dialog closes) and a detached thread for them (the system's error when
// none can start).
struct BankDesktop {
  std::function<DialogChoice()> pick_import_path;
  std::function<DialogChoice(std::string_view voice_name)> pick_export_path;
  std::function<rk::expected<void, std::string>(std::function<void()> body)> start_thread;
};
// The native dialogs on std::thread.
BankDesktop native_bank_desktop();

// The receiving end of a dialog thread's channel (capacity 1).
class DialogReceiver {
 public:
  struct Channel;
  enum class Poll : std::uint8_t { waiting, received, ended };
  explicit DialogReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  // received: `out` holds what the thread sent; ended: the thread is gone
  // without sending.
  Poll try_receive(std::optional<DialogChoice>& out);

 private:
  std::shared_ptr<Channel> channel_;
};

struct ImportTask {
  DialogReceiver receiver;
};
struct ExportTask {
  DialogReceiver receiver;
  std::string name;
  RackState rack;
};
using BankTask = std::variant<std::monostate, ImportTask, ExportTask>;

struct EditorBank {
  BankTask task;
  std::vector<state::VoiceEntry> voices;
  std::string folder_text;
  std::optional<std::string> current_name;
  VoiceOrigin origin = VoiceOrigin::unsaved;  // unsaved: no current voice
  BankDesktop desktop;
  // Set by every operation that asks for a repaint; the frame update takes it.
  bool repaint_requested = false;
};

// The voice list read at once and the bank folder's display text.
EditorBank editor_bank_new(BankDesktop desktop);

// The factory voices, then the user bank (a listing failure: none).
void refresh_voice_list(EditorBank& bank);
bool dialog_task_in_flight(const EditorBank& bank);
void clear_current_voice(EditorBank& bank);

// The status texts write into `status`; the rack returned is to be installed.
std::optional<RackState> load_voice(EditorBank& bank, std::string& status, const VoiceRequest& request);
void save_current_voice(EditorBank& bank, UiState& ui, std::string& status, const RackState& rack);
void save_voice(EditorBank& bank, UiState& ui, std::string& status, std::string_view name, const RackState& rack);
void save_voice_as(EditorBank& bank, UiState& ui, std::string& status, std::string_view name, const RackState& rack);
void request_delete_voice(EditorBank& bank, UiState& ui, std::string name);
std::optional<RackState> confirm_prompt(EditorBank& bank, UiState& ui, std::string& status, const RackState& rack);
void cancel_prompt(EditorBank& bank, UiState& ui);

// At most one dialog task at a time; a request while one runs is ignored.
void start_import(EditorBank& bank, std::string& status);
void start_export(EditorBank& bank, std::string& status, const RackState& rack);
// The first step of every frame update.
std::optional<RackState> collect_task_result(EditorBank& bank, std::string& status);

// A detached thread that runs the picker and sends its one answer.
rk::expected<DialogReceiver, std::string> spawn_import_dialog(const BankDesktop& desktop);
rk::expected<DialogReceiver, std::string> spawn_export_dialog(const BankDesktop& desktop, std::string suggested_name);

}  // namespace rumble_kiln::application::editor

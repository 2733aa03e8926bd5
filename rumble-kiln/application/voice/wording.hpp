#pragma once
// The voice commands' messages and the steps both deliverables' commands
// share. The texts are one table and the file work of save, delete, import
// and export one set of steps; what differs between the deliverables is
// data: the standalone program's toasts put voice names between curly
// quotes, ask for a name "before saving it", note a name the bank changed
// and give a failure's short message; the plug-in editor's status line shows
// names bare, asks "before saving" and gives a failure's full text. What a
// step changes besides the files (the editor's current voice, history,
// settings) is the command set's own, through a VoiceTarget. No App; the
// thread of the command set.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/desktop/file_dialog.hpp"
#include "rumble-kiln/state/model/toast.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::application::voice {

struct VoiceWording {
  bool quote_names = false;
  std::string_view name_needed;
  // A save under a name the bank changed says so: "Saved over" a voice of
  // other letter case, "Saved, {note}" for a cleaned name.
  bool save_notes = false;
  // Deleting a name the bank does not hold says so.
  bool report_missing_voice = false;
  // A preset failure's text.
  std::string (*failure_text)(const state::PresetError&) = nullptr;
};
inline constexpr VoiceWording kStandaloneWording{true, "Give this voice a name before saving it", true, true,
                                                 &engine::domain::preset::preset_error_message};
inline constexpr VoiceWording kEditorWording{false, "Give this voice a name before saving", false, false,
                                             &engine::domain::preset::fmt_preset_error};

enum class VoiceMessage : std::uint8_t {
  kLoaded,        // Loaded {name}
  kSaved,         // Saved {name}
  kSavedOver,     // Saved over {name}: names that differ only by case are one voice
  kDeleted,       // Deleted {name}
  kImported,      // Imported {name}
  kExported,      // Exported {name}
  kSaveFailed,    // Could not save {name}: {reason}
  kLoadFailed,    // Could not load {name}: {reason}
  kDeleteFailed,  // Could not delete {name}: {reason}
  kNotFound,      // {name} was not found in the preset folder
  kNoUserVoice,   // No voice of yours named {name}
};

// The message about the named voice; a failure's reason follows its colon.
std::string voice_message(const VoiceWording& wording, VoiceMessage message, std::string_view name,
                          std::string_view reason = {});

inline constexpr std::string_view kImportFailed = "Import failed: ";
inline constexpr std::string_view kExportFailed = "Export failed: ";

// The first step of a save-as: an empty name (after the trim) asks for one;
// a name the bank already holds (in any case) asks to overwrite that voice;
// any other name is saved as trimmed. `name` is the one to prompt or save.
struct SaveAsStep {
  enum class Kind : std::uint8_t { kNameNeeded, kConfirmOverwrite, kSave };
  Kind kind = Kind::kNameNeeded;
  std::string name;
};
SaveAsStep save_as_step(std::string_view name);

// The user voice of exactly that name in the bank's listing, or none.
std::optional<state::BankEntry> find_user_voice(std::string_view name);
// That voice's rack, read from its file and converted; none when the bank
// holds no voice of that name.
std::optional<rk::expected<RackState, state::PresetError>> read_user_voice(std::string_view name);

// What the shared steps ask of a command set: its wording, a way to tell
// the user (a toast of that kind, or the status line), and what it does
// when a voice was saved or imported.
class VoiceTarget {
 public:
  virtual ~VoiceTarget() = default;
  virtual const VoiceWording& wording() const = 0;
  virtual void notify(state::ToastKind kind, std::string text) = 0;
  // `rack` was saved into the bank under `stored`.
  virtual void voice_saved(const std::string& stored, const RackState& rack) = 0;
  // A voice file was imported into the bank as `name`; `rack` is its state.
  virtual void voice_imported(const std::string& name, const RackState& rack) = 0;
};

// Save as: asks for a name (kNameNeeded), sets the overwrite prompt for a
// name the bank holds, or saves.
void save_voice_as(VoiceTarget& target, PendingPrompt& prompt, std::string_view name, const RackState& rack);
// Saves `rack` under `name` and reports it; the stored name on success.
rk::expected<std::string, state::PresetError> save_voice(VoiceTarget& target, std::string_view name,
                                                         const RackState& rack);
// Deletes the user voice of that name; whether a file was deleted.
bool delete_user_voice(VoiceTarget& target, std::string_view name);
// What an import or export dialog chose: nothing for a cancel, the
// dialog's failure, or the file the step reads or writes.
void import_chosen(VoiceTarget& target, const state::desktop::DialogChoice& chosen);
void export_chosen(VoiceTarget& target, const state::desktop::DialogChoice& chosen, std::string_view name,
                   const RackState& rack);

}  // namespace rumble_kiln::application::voice

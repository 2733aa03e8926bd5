#pragma once
// The voice commands' messages and the steps both deliverables' commands
// share. The texts are one table; what differs between the deliverables is
// data: the standalone program's toasts put voice names between curly
// quotes and ask for a name "before saving it", the plug-in editor's status
// line shows names bare and asks "before saving". No App; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::state::voice {

struct VoiceWording {
  bool quote_names = false;
  std::string_view name_needed;
};
inline constexpr VoiceWording kStandaloneWording{true, "Give this voice a name before saving it"};
inline constexpr VoiceWording kEditorWording{false, "Give this voice a name before saving"};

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
std::optional<BankEntry> find_user_voice(std::string_view name);

}  // namespace rumble_kiln::state::voice

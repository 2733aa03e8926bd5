#include "rumble-kiln/application/voice/wording.hpp"

#include "rumble-kiln/state/model/toast.hpp"
#include "rumble-kiln/state/voice/voice_files.hpp"

namespace rumble_kiln::state::voice {

namespace {

// The text before and after the name; a reason goes at the end.
struct MessageForm {
  std::string_view before;
  std::string_view after;
};

constexpr MessageForm kForms[] = {
    {"Loaded ", ""},
    {"Saved ", ""},
    {"Saved over ", ": names that differ only by case are one voice"},
    {"Deleted ", ""},
    {"Imported ", ""},
    {"Exported ", ""},
    {"Could not save ", ": "},
    {"Could not load ", ": "},
    {"Could not delete ", ": "},
    {"", " was not found in the preset folder"},
    {"No voice of yours named ", ""},
};

}  // namespace

std::string voice_message(const VoiceWording& wording, VoiceMessage message, std::string_view name,
                          std::string_view reason) {
  const MessageForm& form = kForms[static_cast<std::size_t>(message)];
  std::string out(form.before);
  out += wording.quote_names ? quoted_name(name) : std::string(name);
  out += form.after;
  out += reason;
  return out;
}

SaveAsStep save_as_step(std::string_view name) {
  std::string trimmed(trim_white_space(name));
  if (trimmed.empty()) return SaveAsStep{SaveAsStep::Kind::kNameNeeded, {}};
  if (std::optional<std::string> existing = find_existing_voice_name(trimmed))
    return SaveAsStep{SaveAsStep::Kind::kConfirmOverwrite, std::move(*existing)};
  return SaveAsStep{SaveAsStep::Kind::kSave, std::move(trimmed)};
}

std::optional<BankEntry> find_user_voice(std::string_view name) {
  for (BankEntry& entry : list_voice_bank_or_empty()) {
    if (entry.name == name) return std::move(entry);
  }
  return std::nullopt;
}

}  // namespace rumble_kiln::state::voice

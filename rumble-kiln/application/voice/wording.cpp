/*
 * Words the voice messages and performs the file steps that both command sets share. Each step
 * does its file work first, then reports through the VoiceTarget, whose wording decides quoting,
 * extra notes and the failure text. Success also calls voice_saved or voice_imported, where the
 * command set updates its own state; a failure ends with a notification at most. User voices are
 * looked up by exact name in a fresh bank listing, while the save-as check goes through
 * find_existing_voice_name.
 */
#include "rumble-kiln/application/voice/wording.hpp"

#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"
#include "rumble-kiln/state/model/toast.hpp"
#include "rumble-kiln/state/voice/voice_files.hpp"

namespace rumble_kiln::application::voice {

namespace {

namespace preset = engine::domain::preset;

// The text before and after the name; a reason goes at the end.
struct MessageForm {
  std::string_view before;
  std::string_view after;
};

// Indexed by VoiceMessage, so the rows must stay in the order of that enum; a value added in the
// middle there needs its row at the same place here.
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

// Joins before, name, after and reason. With kEditorWording, kSaveFailed, the name Growl and the
// reason "disk full" give "Could not save Growl: disk full". Rows without a trailing colon add no
// separator, so a reason passed with them would run straight on.
std::string voice_message(const VoiceWording& wording, VoiceMessage message, std::string_view name,
                          std::string_view reason) {
  const MessageForm& form = kForms[static_cast<std::size_t>(message)];
  std::string out(form.before);
  out += wording.quote_names ? state::quoted_name(name) : std::string(name);
  out += form.after;
  out += reason;
  return out;
}

SaveAsStep save_as_step(std::string_view name) {
  std::string trimmed(state::voice::trim_white_space(name));
  if (trimmed.empty()) return SaveAsStep{SaveAsStep::Kind::kNameNeeded, {}};
  // The prompt gets the bank's own spelling, not the typed one: typing " growl " when the bank
  // holds "Growl" asks to overwrite "Growl".
  if (std::optional<std::string> existing = state::find_existing_voice_name(trimmed))
    return SaveAsStep{SaveAsStep::Kind::kConfirmOverwrite, std::move(*existing)};
  return SaveAsStep{SaveAsStep::Kind::kSave, std::move(trimmed)};
}

std::optional<state::BankEntry> find_user_voice(std::string_view name) {
  for (state::BankEntry& entry : state::list_voice_bank_or_empty()) {
    if (entry.name == name) return std::move(entry);
  }
  return std::nullopt;
}

// Three outcomes: an empty optional when no voice has that name, an error inside it when the file
// cannot be read or converted, and otherwise the rack. Callers must check both layers.
std::optional<rk::expected<RackState, state::PresetError>> read_user_voice(std::string_view name) {
  const std::optional<state::BankEntry> entry = find_user_voice(name);
  if (!entry) return std::nullopt;
  auto document = state::read_voice_file(entry->path);
  if (!document) return rk::unexpected(std::move(document.error()));
  return preset::rack_state_from_preset(*document);
}

// Only the overwrite case touches `prompt`, and it writes no file; the save happens when that
// prompt is confirmed.
void save_voice_as(VoiceTarget& target, PendingPrompt& prompt, std::string_view name, const RackState& rack) {
  SaveAsStep step = save_as_step(name);
  switch (step.kind) {
    case SaveAsStep::Kind::kNameNeeded:
      target.notify(state::ToastKind::error, std::string(target.wording().name_needed));
      return;
    case SaveAsStep::Kind::kConfirmOverwrite: prompt = prompt::Overwrite{std::move(step.name)}; return;
    // The result can be dropped because save_voice has already notified the target of either
    // outcome.
    case SaveAsStep::Kind::kSave: save_voice(target, step.name, rack); return;
  }
}

rk::expected<std::string, state::PresetError> save_voice(VoiceTarget& target, std::string_view name,
                                                         const RackState& rack) {
  const VoiceWording& wording = target.wording();
  auto saved = state::save_voice_to_bank(name, rack);
  if (!saved) {
    target.notify(state::ToastKind::failure,
                  voice_message(wording, VoiceMessage::kSaveFailed, name, wording.failure_text(saved.error())));
    return saved;
  }
  std::optional<std::string> note;
  // A stored name that differs from the cleaned one means the bank kept another spelling. If
  // "growl" is stored as "Growl", the message is "Saved over" with "Growl". This is tested first,
  // so such a save does not also get the name-change note.
  if (wording.save_notes && *saved != preset::clean_voice_name(name)) {
    target.notify(state::ToastKind::info, voice_message(wording, VoiceMessage::kSavedOver, *saved));
  } else if (wording.save_notes && (note = preset::voice_name_change_note(name))) {
    target.notify(state::ToastKind::info, "Saved, " + *note);
  } else {
    target.notify(state::ToastKind::info, voice_message(wording, VoiceMessage::kSaved, *saved));
  }
  // Passes the stored name, not the requested one, so the target's current voice matches what the
  // bank lists.
  target.voice_saved(*saved, rack);
  return saved;
}

// The match is exact, including case. A missing name returns false either way, but is reported
// only if the wording asks for it.
bool delete_user_voice(VoiceTarget& target, std::string_view name) {
  const VoiceWording& wording = target.wording();
  const std::optional<state::BankEntry> entry = find_user_voice(name);
  if (!entry) {
    if (wording.report_missing_voice)
      target.notify(state::ToastKind::error, voice_message(wording, VoiceMessage::kNoUserVoice, name));
    return false;
  }
  if (auto deleted = state::delete_voice_file(entry->path); !deleted) {
    target.notify(state::ToastKind::failure,
                  voice_message(wording, VoiceMessage::kDeleteFailed, name, wording.failure_text(deleted.error())));
    return false;
  }
  target.notify(state::ToastKind::info, voice_message(wording, VoiceMessage::kDeleted, name));
  return true;
}

void import_chosen(VoiceTarget& target, const state::desktop::DialogChoice& chosen) {
  // DialogChoice has two layers: a failed outer value is a dialog error, an empty inner one a
  // cancel. The cancel test checks the outer layer first, since reading the inner value of a
  // failed choice is not valid.
  if (chosen && !*chosen) return;  // cancelled
  if (!chosen) {
    target.notify(state::ToastKind::error, std::string(kImportFailed) + chosen.error());
    return;
  }
  auto imported = state::voice::import_voice_file(**chosen);
  if (!imported) {
    target.notify(state::ToastKind::error,
                  std::string(kImportFailed) + target.wording().failure_text(imported.error()));
    return;
  }
  // The pair holds the rack first and the name second. The name comes from the import, not from
  // the chosen path, and the target takes the voice over before the message appears.
  target.voice_imported(imported->second, imported->first);
  target.notify(state::ToastKind::info, voice_message(target.wording(), VoiceMessage::kImported, imported->second));
}

void export_chosen(VoiceTarget& target, const state::desktop::DialogChoice& chosen, std::string_view name,
                   const RackState& rack) {
  if (chosen && !*chosen) return;  // cancelled
  if (!chosen) {
    target.notify(state::ToastKind::error, std::string(kExportFailed) + chosen.error());
    return;
  }
  // The voice's own name is passed along with the path, so choosing another file name does not
  // change the name handed to the export or shown in the message.
  if (auto written = state::voice::export_voice_file(**chosen, name, rack); !written) {
    target.notify(state::ToastKind::error, std::string(kExportFailed) + target.wording().failure_text(written.error()));
    return;
  }
  target.notify(state::ToastKind::info, voice_message(target.wording(), VoiceMessage::kExported, name));
}

}  // namespace rumble_kiln::application::voice

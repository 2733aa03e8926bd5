/*
 * Carries out the voice commands against the app state: loading, saving, deleting, importing and
 * exporting voices, and installing the VST3 bundle. A request that would lose work doesn't act but
 * leaves a prompt in app.ui.pending_prompt, and confirm_pending_prompt later takes that prompt out
 * and calls the function that acts. Saves from the editor meet in save_voice_under_name, which
 * also brings the editor, the listing, the settings and a waiting quit up to date. Outcomes are
 * told to the user as toasts or error text, and voice_command_seams packs the commands into
 * callables for the caller.
 */
#include "rumble-kiln/state/voice/commands.hpp"

#include <algorithm>

#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::state::voice {

namespace {

namespace preset = engine::domain::preset;

constexpr std::string_view kRackExtension = ".json";

// Decodes one UTF-8 sequence at `at`; nothing for a malformed one.
std::optional<char32_t> decode_at(std::string_view s, std::size_t at, std::size_t& length) {
  // `at` must lie inside `s`, as there is no check before this read. `length` is set only when
  // decoding succeeds.
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  // The lead byte gives the sequence length. A continuation byte, 0x80 to 0xBF, can't start a
  // character and gives 0.
  const std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || at + n > s.size() || !is_valid_utf8(s.substr(at, n))) return std::nullopt;
  // The shifted mask keeps the payload bits of the lead byte. For E3 80 80, n is 3 and the mask
  // 0x0F, so c starts as 3, and two shifts by 6 make it 0x3000, the ideographic space.
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  length = n;
  return c;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The last character's start, scanning back over continuation bytes.
std::size_t last_char_start(std::string_view s) {
  // `s` must not be empty, or the subtraction wraps around. The loop steps back at most three
  // bytes, since a UTF-8 character has no more than four.
  std::size_t at = s.size() - 1;
  while (at > 0 && s.size() - at < 4 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The name an imported file gets when its document names none.
std::string name_from_file_name(const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  // A file name can hold arbitrary bytes on Linux, so one that isn't valid UTF-8 is replaced by a
  // fixed name.
  if (!is_valid_utf8(file)) return "Imported Voice";
  std::string_view stem = file;
  // At most one extension is removed, and the match is case-sensitive: "Dub.json" gives "Dub",
  // while "Dub.JSON" stays as it is.
  if (ends_with(stem, kVoiceFileExtension)) {
    stem.remove_suffix(kVoiceFileExtension.size());
  } else if (ends_with(stem, kRackExtension)) {
    stem.remove_suffix(kRackExtension.size());
  }
  return std::string(stem);
}

// Saves the settings at once instead of waiting for a later save.
void remember_last_voice(App& app, std::string_view name, preset::VoiceBank bank) {
  app.settings.schema_version = kSettingsSchemaVersion;
  app.settings.last_preset = stored_voice_new(name, bank);
  save_settings_now(app);
}

void make_current(App& app, const RackState& rack, std::string name, VoiceOrigin origin) {
  load_rack_into_editor(app.editor, rack, std::move(name), origin);
}

}  // namespace

// Returns a view into `text`, so the result is valid only as long as the caller's characters are.
// Text that is all white space gives an empty view, and a malformed sequence ends the trimming on
// its side.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = 0;
    const auto c = decode_at(text, 0, n);
    if (!c || !is_white_space(*c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    const std::size_t at = last_char_start(text);
    std::size_t n = 0;
    const auto c = decode_at(text, at, n);
    // The decoded character has to reach exactly to the end. For a space followed by a stray 0x80,
    // the scan goes back to the space, which decodes as 1 byte of the 2 left, so trimming stops
    // instead of cutting off the stray byte.
    if (!c || at + n != text.size() || !is_white_space(*c)) break;
    text.remove_suffix(n);
  }
  return text;
}

// Loads at once only if nothing would be lost. Otherwise the request is kept inside the prompt, so
// that confirming can carry it out unchanged.
void request_load_voice(App& app, const VoiceRequest& request) {
  if (has_unsaved_changes(app.editor)) {
    app.ui.pending_prompt = prompt::SwitchVoice{request};
    return;
  }
  load_voice(app, request);
}

// Doesn't ask about unsaved changes; request_load_voice does that. If loading fails, the editor,
// the settings and the engine keep what they had.
void load_voice(App& app, const VoiceRequest& request) {
  auto loaded = load_voice_state(request, app.toasts);
  if (!loaded) return;
  make_current(app, loaded->first, request.name, request.user ? VoiceOrigin::user : VoiceOrigin::factory);
  app.ui.selected_module = kNoModule;
  remember_last_voice(app, request.name, request.user ? preset::VoiceBank::kUser : preset::VoiceBank::kFactory);
  // Comes after make_current because the function gets only the app and so needs the new rack to
  // be in place.
  push_rack_to_engine(app);
  show_toast(app.toasts, ToastKind::info, "Loaded " + quoted_name(request.name));
}

void request_save_voice_as(App& app, std::string_view name) {
  const std::string trimmed(trim_white_space(name));
  if (trimmed.empty()) {
    show_error_text(app, "Give this voice a name before saving it");
    return;
  }
  // The prompt gets the bank's own spelling, not the typed one, so confirming writes over the
  // voice that was found.
  if (auto existing = find_existing_voice_name(trimmed)) {
    app.ui.pending_prompt = prompt::Overwrite{std::move(*existing)};
    return;
  }
  save_voice_under_name(app, trimmed);
}

void save_current_voice(App& app) {
  // Saving in place works only for a named voice of the user's bank. A factory voice is left alone
  // here.
  if (app.editor.origin != VoiceOrigin::user || app.editor.voice_name.empty()) return;
  save_voice_under_name(app, std::string(app.editor.voice_name));
}

rk::expected<std::string, PresetError> save_voice_with_report(App& app, std::string_view name, const RackState& rack) {
  auto saved = save_voice_to_bank(name, rack);
  if (!saved) {
    show_toast(app.toasts, ToastKind::failure,
               "Could not save " + quoted_name(name) + ": " + preset::preset_error_message(saved.error()));
    return saved;
  }
  // A stored name that differs from the cleaned one means the bank already held the voice in
  // another case: saving "deep dub" may come back as "Deep Dub". This is tested first, so the note
  // about a name changed by cleaning appears only when no such voice was met.
  if (*saved != preset::clean_voice_name(name)) {
    show_toast(app.toasts, ToastKind::info,
               "Saved over " + quoted_name(*saved) + ": names that differ only by case are one voice");
  } else if (auto note = preset::voice_name_change_note(name)) {
    show_toast(app.toasts, ToastKind::info, "Saved, " + *note);
  } else {
    show_toast(app.toasts, ToastKind::info, "Saved " + quoted_name(*saved));
  }
  return saved;
}

bool save_voice_under_name(App& app, std::string_view name) {
  // One copy is both saved and made the baseline, so the baseline matches what is in the bank.
  const RackState copy = app.editor.current;
  auto saved = save_voice_with_report(app, name, copy);
  if (!saved) return false;
  app.editor.baseline = copy;
  app.editor.voice_name = *saved;
  app.editor.origin = VoiceOrigin::user;
  refresh_voice_listing(app.editor);
  // Completes a quit that waited for a name, as set up in confirm_pending_prompt. A failed save
  // returns before this and leaves the quit waiting for the next successful one.
  if (app.quit_after_save) {
    app.quit_after_save = false;
    app.close_confirmed = true;
  }
  app.ui.save_sheet_open = false;
  app.ui.voice_name_draft.clear();
  app.ui.voice_filter_text.clear();
  remember_last_voice(app, *saved, preset::VoiceBank::kUser);
  return true;
}

bool delete_voice_by_name(App& app, std::string_view name) {
  const auto bank = list_voice_bank_or_empty();
  // The name must match exactly, including case, unlike the lookup made when saving.
  const auto entry = std::find_if(bank.begin(), bank.end(), [&](const BankEntry& e) { return e.name == name; });
  if (entry == bank.end()) {
    show_error_text(app, "No voice of yours named " + quoted_name(name));
    return false;
  }
  if (auto deleted = delete_voice_file(entry->path); !deleted) {
    show_toast(app.toasts, ToastKind::failure,
               "Could not delete " + quoted_name(name) + ": " + preset::preset_error_message(deleted.error()));
    return false;
  }
  show_toast(app.toasts, ToastKind::info, "Deleted " + quoted_name(name));
  return true;
}

void confirm_pending_prompt(App& app) {
  // The prompt is taken out before it is acted on, so a second confirm finds nothing to do and a
  // step that sets a new prompt doesn't have it wiped afterwards.
  const PendingPrompt taken = std::exchange(app.ui.pending_prompt, std::monostate{});
  if (const auto* p = std::get_if<prompt::Overwrite>(&taken)) {
    save_voice_under_name(app, p->name);
  } else if (const auto* d = std::get_if<prompt::DeleteVoice>(&taken)) {
    const bool deleted = delete_voice_by_name(app, d->name);
    // The listing is refreshed even when the deletion failed, as the bank may no longer match what
    // is shown.
    refresh_voice_listing(app.editor);
    if (!deleted) return;
    // Otherwise the settings would go on naming a voice that is gone.
    if (app.settings.last_preset && stored_voice_matches(*app.settings.last_preset, d->name, preset::VoiceBank::kUser)) {
      app.settings.last_preset.reset();
      save_settings_now(app);
    }
    if (app.editor.voice_name == d->name) mark_unsaved_rack(app.editor);
  } else if (const auto* q = std::get_if<prompt::QuitWithUnsaved>(&taken)) {
    if (q->in_user_bank) {
      // The app closes only if the save succeeded and the editor then holds nothing unsaved.
      if (save_voice_under_name(app, std::string(app.editor.voice_name)) && !has_unsaved_changes(app.editor))
        app.close_confirmed = true;
    } else {
      // There is no bank name to save under yet, so the save sheet opens and quit_after_save lets
      // the next successful save finish the quit.
      app.ui.save_sheet_open = true;
      app.ui.save_name_focus_request = true;
      app.quit_after_save = true;
      show_error_text(app, "Name this voice in your bank, then quit");
    }
  } else if (const auto* s = std::get_if<prompt::SwitchVoice>(&taken)) {
    // Calls load_voice directly, because request_load_voice would find the same unsaved changes
    // and ask again.
    load_voice(app, s->request);
  }
}

// Reads, converts and then saves, so a file that can't be read or converted leaves the bank
// untouched. The returned name is the one the bank stored, which may differ from the one in the
// document.
rk::expected<std::pair<RackState, std::string>, PresetError> import_voice_file(const std::filesystem::path& path) {
  auto document = read_voice_file(path);
  if (!document) return rk::unexpected(document.error());
  auto rack = preset::rack_state_from_preset(*document);
  if (!rack) return rk::unexpected(rack.error());
  const std::string_view named = trim_white_space(document->name);
  const std::string name = named.empty() ? name_from_file_name(path) : std::string(named);
  auto saved = save_voice_to_bank(name, *rack);
  if (!saved) return rk::unexpected(saved.error());
  return std::pair{*rack, std::move(*saved)};
}

rk::expected<std::filesystem::path, PresetError> export_voice_file(const std::filesystem::path& path,
                                                                   std::string_view voice_name,
                                                                   const RackState& rack) {
  const std::string_view trimmed = trim_white_space(voice_name);
  // A blank name is exported as "Custom Voice".
  const std::string_view name = trimmed.empty() ? std::string_view("Custom Voice") : trimmed;
  return write_voice_document(path, preset::preset_from_rack_state(rack, name));
}

void import_voice(App& app, const VoiceDesktop& desktop) {
  const DialogChoice chosen = desktop.pick_import_path();
  if (!chosen) {
    show_error_text(app, "Import failed: " + chosen.error());
    return;
  }
  // The dialog worked but no path was chosen, so it was cancelled, and nothing is said.
  if (!*chosen) return;
  auto imported = import_voice_file(**chosen);
  if (!imported) {
    show_error_text(app, "Import failed: " + preset::preset_error_message(imported.error()));
    return;
  }
  make_current(app, imported->first, imported->second, VoiceOrigin::user);
  refresh_voice_listing(app.editor);
  push_rack_to_engine(app);
  show_toast(app.toasts, ToastKind::info, "Imported " + quoted_name(imported->second));
}

void export_voice(App& app, const VoiceDesktop& desktop) {
  // Name and rack are copied before the dialog opens, so the file holds what the editor had when
  // the command began.
  const std::string name = app.editor.voice_name;
  const RackState rack = app.editor.current;
  const DialogChoice chosen = desktop.pick_export_path(name);
  if (!chosen) {
    show_error_text(app, "Export failed: " + chosen.error());
    return;
  }
  if (!*chosen) return;
  if (auto written = export_voice_file(**chosen, name, rack); !written) {
    show_error_text(app, "Export failed: " + preset::preset_error_message(written.error()));
    return;
  }
  show_toast(app.toasts, ToastKind::info, "Exported " + quoted_name(name));
}

void export_vst3_bundle(App& app, const VoiceDesktop& desktop) {
  const DialogChoice chosen = desktop.pick_vst3_folder();
  if (!chosen) {
    show_error_text(app, "VST3 export failed: " + chosen.error());
    return;
  }
  if (!*chosen) return;
  auto installed = desktop.install_vst3_bundle(**chosen);
  if (!installed) {
    // Shown as it comes, with no prefix added, unlike the dialog error above.
    show_error_text(app, installed.error());
    return;
  }
  show_toast(app.toasts, ToastKind::info,
             "Exported " + display_path(*installed) +
                 " \u2014 add its parent folder in your DAW's VST3 scan paths and rescan");
}

VoiceCommandSeams voice_command_seams(VoiceDesktop desktop) {
  // The import and export callables share this one desktop, which lives as long as any of them or
  // their copies does.
  auto shared = std::make_shared<const VoiceDesktop>(std::move(desktop));
  VoiceCommandSeams seams;
  seams.save_current_voice = [](App& app) { save_current_voice(app); };
  seams.request_load_voice = [](App& app, const VoiceRequest& r) { request_load_voice(app, r); };
  seams.request_save_voice_as = [](App& app, const std::string& name) { request_save_voice_as(app, name); };
  seams.confirm_pending_prompt = [](App& app) { confirm_pending_prompt(app); };
  seams.import_voice = [shared](App& app) { import_voice(app, *shared); };
  seams.export_voice = [shared](App& app) { export_voice(app, *shared); };
  seams.export_vst3_bundle = [shared](App& app) { export_vst3_bundle(app, *shared); };
  return seams;
}

}  // namespace rumble_kiln::state::voice

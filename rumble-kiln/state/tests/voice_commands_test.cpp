/*
 * Drives a headless App through its action queue and checks what each voice command leaves behind.
 * An action passes through apply_actions, may stop at a pending prompt until ConfirmPrompt or
 * CancelPrompt arrives, and then changes files, editor state, settings text and the current toast.
 * The fixture replaces the file dialogs and the bundle installer with a script, so no window
 * opens. The tests read the results from disk as well as from the app, since a command can change
 * one and leave the other alone.
 */
#include "rumble-kiln/application/voice/commands.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/state/settings_file.hpp"
#include "rumble-kiln/state/tests/app_test_support.hpp"

namespace rumble_kiln::state::voice {
using namespace rumble_kiln::application;
using namespace rumble_kiln::application::voice;
namespace {

using test::DataHome;
namespace preset = engine::domain::preset;

// Dialog answers given in order; an empty script cancels.
struct ScriptedDesktop {
  // An answer takes one of three forms: a path, an empty optional for a cancelled dialog, or an
  // unexpected string for a dialog that could not open.
  std::deque<DialogChoice> answers;
  // The names handed to the export dialog, kept as received so a test can see what would be
  // proposed.
  std::vector<std::string> export_names;
  std::vector<std::filesystem::path> install_folders;
  // Returned for each install until a test puts another result here.
  rk::expected<std::filesystem::path, std::string> install_result = std::filesystem::path("/tmp/RumbleKiln.vst3");

  DialogChoice next() {
    if (answers.empty()) return std::optional<std::filesystem::path>{};
    // Moved out before the pop, which destroys the front element.
    DialogChoice a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
};

// Members are destroyed in reverse order, so the app goes first and the desktop, the clock and the
// data home outlive it. Keep the app declared last. The data home also exists before the
// constructor body creates the app.
struct VoiceCommands : ::testing::Test {
  DataHome home;
  ManualClock clock;
  std::shared_ptr<ScriptedDesktop> desktop = std::make_shared<ScriptedDesktop>();
  std::unique_ptr<App> app;

  VoiceCommands() {
    AppEnvironment env = test::quiet_env(clock);
    VoiceDesktop d;
    // Each callback holds its own share of the script. The callbacks move into the app, and the
    // tests can still queue answers and read the recorded calls through the desktop member.
    d.pick_import_path = [s = desktop] { return s->next(); };
    d.pick_export_path = [s = desktop](std::string_view name) {
      s->export_names.emplace_back(name);
      return s->next();
    };
    d.pick_vst3_folder = [s = desktop] { return s->next(); };
    d.install_vst3_bundle = [s = desktop](const std::filesystem::path& folder) {
      s->install_folders.push_back(folder);
      return s->install_result;
    };
    env.voice_commands = voice_command_seams(std::move(d));
    app = app_new_headless(std::move(env));
  }

  // Actions in one call are applied in order, so a request and the ConfirmPrompt that answers it
  // can share a queue.
  void run(ActionQueue actions) { apply_actions(*app, actions); }
  std::string toast() {
    auto t = current_toast(app->toasts);
    // "-" stands for no toast at all, which lets a test check that a command stayed silent.
    return t ? t->text : "-";
  }
  // Without a toast this gives the kind of a default Toast, so the tests check the text as well.
  ToastKind toast_kind() { return current_toast(app->toasts).value_or(Toast{}).kind; }
  std::filesystem::path voice_file(const std::string& name) const { return home.bank() / (name + ".rkpreset.json"); }
  // A bank voice at a master level of its own.
  void bank_voice(const std::string& name, float level_db) {
    // Writes the file directly, without the save action and its prompt, toast and settings update.
    // The editor's listing therefore has to be refreshed by hand. If the write fails, ASSERT
    // leaves this helper before the refresh.
    ASSERT_TRUE(write_voice_to_bank(preset::preset_from_rack_state(test::rack_at(level_db), name)));
    refresh_voice_listing(app->editor);
  }
  // Reads the level from disk, not from the editor. A file that cannot be read gives NAN, which
  // equals nothing, so the comparison fails instead of passing by chance. Levels such as -7.5 and
  // -3 are exact in binary, so EXPECT_EQ is enough.
  float stored_level(const std::string& name) const {
    auto doc = read_voice_file(voice_file(name));
    return doc ? preset::rack_state_from_preset(*doc)->level_db : NAN;
  }
  // No call of bank_voice uses -7.5, so finding that level in a file proves that the edited rack
  // was saved.
  void edit() { run({action::SetMasterLevel{-7.5f}}); }
  std::string settings_text() const { return test::read_file(settings_file_path()); }
};

TEST_F(VoiceCommands, save_as_the_current_voice_prompts_and_confirming_keeps_it_current) {
  bank_voice("Night Gig", -3.0f);
  run({action::LoadVoice{{"Night Gig", true}}});
  ASSERT_EQ(toast(), "Loaded \u201CNight Gig\u201D");
  edit();
  // SaveVoiceAs asks before replacing a file even when it belongs to the current voice. SaveVoice,
  // tested further down, writes to that same file without a prompt.
  run({action::OpenSaveVoice{}, action::SetVoiceNameDraft{"Night Gig"}, action::SaveVoiceAs{"Night Gig"}});
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt(prompt::Overwrite{"Night Gig"}));
  EXPECT_EQ(stored_level("Night Gig"), -3.0f) << "nothing is written before the prompt is confirmed";
  run({action::ConfirmPrompt{}});
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt());
  EXPECT_EQ(stored_level("Night Gig"), -7.5f);
  EXPECT_EQ(app->editor.voice_name, "Night Gig");
  EXPECT_EQ(app->editor.origin, VoiceOrigin::user);
  EXPECT_FALSE(has_unsaved_changes(app->editor));
  EXPECT_TRUE(app->ui.voice_name_draft.empty());
  EXPECT_FALSE(app->ui.save_sheet_open);
  EXPECT_EQ(toast(), "Saved \u201CNight Gig\u201D");
  // A save also records the voice as the last one used, together with the bank it came from.
  EXPECT_NE(settings_text().find("\"name\": \"Night Gig\",\n    \"bank\": \"user\""), std::string::npos)
      << settings_text();
}

TEST_F(VoiceCommands, save_as_a_name_of_other_case_replaces_the_bank_file_under_its_own_name) {
  bank_voice("Deep Dub", -3.0f);
  edit();
  // The typed name is trimmed and matched without regard to case, and the prompt carries the
  // stored spelling. Confirming writes to that file, so the bank still holds one voice, not two.
  run({action::SaveVoiceAs{" deep dub "}});
  ASSERT_EQ(app->ui.pending_prompt, PendingPrompt(prompt::Overwrite{"Deep Dub"}));
  run({action::ConfirmPrompt{}});
  EXPECT_EQ(stored_level("Deep Dub"), -7.5f);
  EXPECT_EQ(toast(), "Saved \u201CDeep Dub\u201D");
  EXPECT_EQ(app->editor.voice_name, "Deep Dub");
  EXPECT_EQ(list_voice_bank_or_empty().size(), 1u);
}

TEST_F(VoiceCommands, save_as_reports_the_name_it_saved_under) {
  // The cases share one app and run in order. The first name is white space only, U+3000 included,
  // so nothing is saved. The last has 120 letters and is cut to 96, and both the file and the
  // editor take the shortened name.
  const struct {
    std::string typed, toast;
    ToastKind kind;
  } cases[] = {
      {" \t\u3000", "Give this voice a name before saving it", ToastKind::error},
      {"  Room Tone ", "Saved \u201CRoom Tone\u201D", ToastKind::info},
      {std::string(120, 'a'), "Saved, shortened to 96 characters", ToastKind::info},
  };
  for (const auto& c : cases) {
    run({action::SaveVoiceAs{c.typed}});
    EXPECT_EQ(toast(), c.toast) << c.typed;
    EXPECT_EQ(toast_kind(), c.kind) << c.typed;
  }
  EXPECT_TRUE(std::filesystem::exists(voice_file(std::string(96, 'a'))));
  EXPECT_EQ(app->editor.voice_name, std::string(96, 'a'));
}

TEST_F(VoiceCommands, save_keeps_a_user_voice_in_its_file_and_does_nothing_for_a_factory_voice) {
  edit();
  // The starting voice is a factory one and has no file to write to. The save shows no toast,
  // creates no bank folder and leaves the edit unsaved.
  run({action::SaveVoice{}});
  EXPECT_EQ(toast(), "-");
  EXPECT_FALSE(std::filesystem::exists(home.bank()));
  EXPECT_TRUE(has_unsaved_changes(app->editor));

  bank_voice("Night Gig", -3.0f);
  // The edit from above is still unsaved, so LoadVoice only raises a prompt, and the ConfirmPrompt
  // in the same queue answers it.
  run({action::LoadVoice{{"Night Gig", true}}, action::ConfirmPrompt{}});
  run({action::SetMasterLevel{-9.0f}});
  run({action::SaveVoice{}});
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt()) << "no prompt for the voice's own file";
  EXPECT_EQ(stored_level("Night Gig"), -9.0f);
}

TEST_F(VoiceCommands, loading_over_unsaved_edits_only_asks_until_confirmed) {
  edit();
  const VoiceRequest funk{"Pop Pocket", false};
  run({action::LoadVoice{funk}});
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt(prompt::SwitchVoice{funk}));
  // Asking must not touch the rack: the edited level is still there while the prompt is open, and
  // also after a cancel.
  EXPECT_EQ(app->editor.current.level_db, -7.5f);
  run({action::CancelPrompt{}});
  EXPECT_EQ(app->editor.current.level_db, -7.5f);
  EXPECT_EQ(app->editor.voice_name, "Studio DI");

  // The cancel cleared the prompt, so the request has to be made again before there is something
  // to confirm.
  run({action::LoadVoice{funk}});
  run({action::ConfirmPrompt{}});
  EXPECT_EQ(app->editor.voice_name, "Pop Pocket");
  EXPECT_EQ(app->editor.origin, VoiceOrigin::factory);
  EXPECT_FALSE(has_unsaved_changes(app->editor));
  EXPECT_EQ(app->ui.selected_module, kNoModule);
  EXPECT_EQ(toast(), "Loaded \u201CPop Pocket\u201D");
  EXPECT_NE(settings_text().find("\"name\": \"Pop Pocket\",\n    \"bank\": \"factory\""), std::string::npos);
}

TEST_F(VoiceCommands, failed_loads_change_nothing_and_say_why) {
  bank_voice("Broken", -3.0f);
  // Spoilt after it was listed, so the voice can be found but its text cannot be parsed.
  test::write_file(voice_file("Broken"), "{");
  // The flag picks the user's bank (true) or the factory voices (false). Loading, unlike saving,
  // compares case: "broken" is reported as gone although "Broken" is in the folder.
  const struct {
    VoiceRequest request;
    std::string toast;
  } cases[] = {
      {{"No Such Factory", false}, "No factory voice named \u201CNo Such Factory\u201D"},
      {{"Gone", true}, "The file for \u201CGone\u201D is no longer in the folder"},
      {{"broken", true}, "The file for \u201Cbroken\u201D is no longer in the folder"},
  };
  for (const auto& c : cases) {
    run({action::LoadVoice{c.request}});
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(toast_kind(), ToastKind::failure);
    EXPECT_EQ(app->editor.voice_name, "Studio DI");
  }
  run({action::LoadVoice{{"Broken", true}}});
  // Searching backwards from position 0 can match only at the start, so this checks the opening
  // words and leaves the reader's own message open.
  EXPECT_EQ(toast().rfind("Could not open \u201CBroken\u201D: ", 0), 0u) << toast();
  // A failed load is not remembered as the last voice: the settings file has not even been
  // created.
  EXPECT_FALSE(std::filesystem::exists(settings_file_path()));
}

TEST_F(VoiceCommands, deleting_the_current_and_last_voice_leaves_an_unsaved_rack_and_no_last_voice) {
  bank_voice("Night Gig", -3.0f);
  run({action::LoadVoice{{"Night Gig", true}}});
  // Copied before the delete, to show that the file and the name go while the rack stays in the
  // editor.
  const RackState rack = app->editor.current;
  run({action::RequestDeleteVoice{"Night Gig"}});
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt(prompt::DeleteVoice{"Night Gig"}));
  run({action::ConfirmPrompt{}});
  EXPECT_EQ(toast(), "Deleted \u201CNight Gig\u201D");
  EXPECT_FALSE(std::filesystem::exists(voice_file("Night Gig")));
  EXPECT_EQ(app->editor.voice_name, "Unsaved rack");
  EXPECT_EQ(app->editor.origin, VoiceOrigin::unsaved);
  EXPECT_TRUE(racks_equal(app->editor.current, rack));
  EXPECT_NE(settings_text().find("\"lastPreset\": null"), std::string::npos) << settings_text();
  for (const auto& e : app->editor.voice_listing) EXPECT_FALSE(e.user);
}

TEST_F(VoiceCommands, deleting_a_vanished_name_says_so_and_still_refreshes_the_list) {
  bank_voice("Night Gig", -3.0f);
  // The order of these steps matters. This file is gone before the next bank_voice refreshes the
  // listing, so it is not listed. "Other" is removed after that refresh and stays listed without a
  // file. The refused delete must still refresh, or that stale entry would remain.
  std::filesystem::remove(voice_file("Night Gig"));
  bank_voice("Other", -1.0f);
  std::filesystem::remove(voice_file("Other"));
  ASSERT_EQ(app->editor.voice_listing.back(), (VoiceEntry{"Other", true}));
  run({action::RequestDeleteVoice{"Night Gig"}, action::ConfirmPrompt{}});
  EXPECT_EQ(toast(), "No voice of yours named \u201CNight Gig\u201D");
  EXPECT_EQ(toast_kind(), ToastKind::error);
  for (const auto& e : app->editor.voice_listing) EXPECT_FALSE(e.user);
}

TEST_F(VoiceCommands, import_names_the_voice_from_the_file_and_replaces_unsaved_edits_without_asking) {
  bank_voice("Night Gig", -3.0f);
  run({action::LoadVoice{{"Night Gig", true}}});
  edit();
  const auto warm = home.root() / "Warm.json";
  // The document has an empty name, so the voice is named after its file: Warm.json gives "Warm".
  auto doc = preset::preset_from_rack_state(test::rack_at(-12.0f), "");
  ASSERT_TRUE(write_voice_document(warm, doc));
  desktop->answers.push_back(std::optional{warm});
  run({action::ImportVoice{}});
  // Loading over an unsaved edit would raise a prompt here, but an import goes straight through.
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt());
  EXPECT_EQ(toast(), "Imported \u201CWarm\u201D");
  EXPECT_EQ(stored_level("Warm"), -12.0f);
  EXPECT_EQ(app->editor.voice_name, "Warm");
  EXPECT_EQ(app->editor.origin, VoiceOrigin::user);
  EXPECT_EQ(app->editor.current.level_db, -12.0f);
  EXPECT_FALSE(has_unsaved_changes(app->editor));
  // An import becomes the current voice but is not recorded as the last one, unlike a save or a
  // load.
  EXPECT_NE(settings_text().find("\"name\": \"Night Gig\""), std::string::npos) << "last voice unchanged";
}

TEST_F(VoiceCommands, import_name_falls_back_from_document_to_file_name) {
  // The document's trimmed name comes first. If it is blank, the file name is used without
  // ".rkpreset.json" or ".json", and a name without a suffix is taken whole. The byte E9 makes the
  // last file name invalid UTF-8, so a fixed name is used.
  const struct {
    std::string doc_name, file, saved;
  } cases[] = {
      {"  Gritty Rock\t", "x.json", "Gritty Rock"},
      {" ", "Slap.rkpreset.json", "Slap"},
      {"", "Bright", "Bright"},
      {"", "caf\xE9.json", "Imported Voice"},
  };
  for (const auto& c : cases) {
    const auto path = home.root() / c.file;
    ASSERT_TRUE(write_voice_document(path, preset::preset_from_rack_state(test::rack_at(-2.0f), c.doc_name)));
    auto imported = import_voice_file(path);
    ASSERT_TRUE(imported) << c.file;
    EXPECT_EQ(imported->second, c.saved) << c.file;
  }
}

TEST_F(VoiceCommands, a_failed_import_names_the_reader_error_and_keeps_the_current_voice) {
  // The toast is a fixed opening followed by the reader's message, position included. In the first
  // text nine bytes stand before the 3, which gives column 10. An absent member and one set to
  // null are told apart: a null author is a wrong type.
  const struct {
    const char* text;
    const char* toast;
  } cases[] = {
      {"{\"name\": 3}",
       "Import failed: not valid preset JSON: invalid type: integer `3`, expected a string at line 1 column 10"},
      {"{\"schemaVersion\": 1, \"name\": \"X\"}",
       "Import failed: not valid preset JSON: missing field `modules` at line 1 column 33"},
      {"{\"schemaVersion\": 1, \"name\": \"X\", \"author\": null}",
       "Import failed: not valid preset JSON: invalid type: null, expected a string at line 1 column 48"},
      {"{\"schemaVersion\": 1, \"name\": \"X\", \"modules\": {}, \"master\": {\"level_db\": 0, \"limiter\": true, "
       "\"guard\": {\"mode\": \"loud\"}}}",
       "Import failed: not valid preset JSON: unknown variant `loud`, expected `live` or `truePeak` at line 1 column "
       "116"},
  };
  for (const auto& c : cases) {
    const auto bad = home.root() / "bad.json";
    test::write_file(bad, c.text);
    desktop->answers.push_back(std::optional{bad});
    run({action::ImportVoice{}});
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(toast_kind(), ToastKind::error);
    EXPECT_EQ(app->editor.voice_name, "Studio DI");
  }
}

TEST_F(VoiceCommands, export_writes_the_rack_under_the_voice_name_or_custom_voice) {
  const auto out = home.root() / "out" / "mine.json";
  // The dialog and the toast get the empty name as it is, while the document needs a name and
  // falls back to "Custom Voice". Nothing is added to the bank.
  app->editor.voice_name = "";
  desktop->answers.push_back(std::optional{out});
  run({action::ExportVoice{}});
  EXPECT_EQ(desktop->export_names, std::vector<std::string>{""});
  EXPECT_EQ(toast(), "Exported \u201C\u201D");
  auto doc = read_voice_file(out);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->name, "Custom Voice");
  EXPECT_FALSE(std::filesystem::exists(home.bank() / "Custom Voice.rkpreset.json"));

  // In the document the name is trimmed but keeps its slash, as it is not used as a file name
  // there. The toast shows it with its blanks. The second export goes to the same path and
  // replaces the first file.
  app->editor.voice_name = " Slap / Pop ";
  desktop->answers.push_back(std::optional{out});
  run({action::ExportVoice{}});
  EXPECT_EQ(read_voice_file(out)->name, "Slap / Pop");
  EXPECT_EQ(toast(), "Exported \u201C Slap / Pop \u201D");
}

TEST_F(VoiceCommands, dialogs_that_cannot_open_fail_loudly_and_a_cancel_is_silent) {
  for (const auto& a :
       {Action(action::ImportVoice{}), Action(action::ExportVoice{}), Action(action::ExportVst3Bundle{})}) {
    // The script is empty here, so each dialog counts as cancelled.
    run({a});
    EXPECT_EQ(toast(), "-") << "cancelled";
  }
  // A cancelled folder choice must not reach the installer.
  EXPECT_TRUE(desktop->install_folders.empty());
  const std::string none(desktop::kNoFileDialog);
  const struct {
    Action action;
    std::string toast;
  } cases[] = {
      {action::ImportVoice{}, "Import failed: " + none},
      {action::ExportVoice{}, "Export failed: " + none},
      {action::ExportVst3Bundle{}, "VST3 export failed: " + none},
  };
  for (const auto& c : cases) {
    // An unexpected string is a dialog that failed to open. Each command puts its own words in
    // front of the same reason.
    desktop->answers.push_back(rk::unexpected(none));
    run({c.action});
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(toast_kind(), ToastKind::error);
  }
}

TEST_F(VoiceCommands, bundle_export_reports_the_installed_folder_or_the_installer_failure) {
  desktop->answers.push_back(std::optional{std::filesystem::path("/music/VST3")});
  run({action::ExportVst3Bundle{}});
  EXPECT_EQ(desktop->install_folders, std::vector<std::filesystem::path>{"/music/VST3"});
  EXPECT_EQ(toast(),
            "Exported /tmp/RumbleKiln.vst3 \u2014 add its parent folder in your DAW's VST3 scan paths and rescan");
  EXPECT_EQ(toast_kind(), ToastKind::info);
  // The installer's message already begins with "VST3 export failed: " and is shown unchanged. For
  // a dialog that cannot open, the command adds that opening itself.
  desktop->install_result =
      rk::unexpected(std::string("VST3 export failed: The VST3 installation path is redirected."));
  desktop->answers.push_back(std::optional{std::filesystem::path("/music/VST3")});
  run({action::ExportVst3Bundle{}});
  EXPECT_EQ(toast(), "VST3 export failed: The VST3 installation path is redirected.");
  EXPECT_EQ(toast_kind(), ToastKind::error);
}

TEST_F(VoiceCommands, save_it_first_then_a_save_much_later_quits) {
  edit();
  run({action::RequestQuit{}});
  // The flag is false because the current voice is a factory one with no file of its own.
  // Confirming therefore opens the save sheet and waits for a name instead of saving and closing.
  ASSERT_EQ(app->ui.pending_prompt, PendingPrompt(prompt::QuitWithUnsaved{false}));
  run({action::ConfirmPrompt{}});
  EXPECT_EQ(toast(), "Name this voice in your bank, then quit");
  EXPECT_TRUE(app->ui.save_sheet_open);
  EXPECT_TRUE(app->ui.save_name_focus_request);
  EXPECT_FALSE(app->close_confirmed);
  // Closing the sheet does not withdraw the wish to quit.
  run({action::SetSaveSheetOpen{false}});
  // 3,600,000 ms is one hour, so the wish does not lapse with time either.
  clock.advance_ms(3'600'000);
  // An empty name is refused, and the app must stay open, or the edits would be lost. The wish
  // survives the refusal, and the next successful save quits and clears it.
  run({action::SaveVoiceAs{""}});
  EXPECT_FALSE(app->close_confirmed) << "a save that did not happen does not quit";
  run({action::SaveVoiceAs{"Later"}});
  EXPECT_TRUE(app->close_confirmed);
  EXPECT_FALSE(app->quit_after_save);
}

TEST_F(VoiceCommands, save_and_quit_closes_after_saving_a_bank_voice) {
  bank_voice("Night Gig", -3.0f);
  run({action::LoadVoice{{"Night Gig", true}}});
  edit();
  run({action::RequestQuit{}});
  // The flag is true here because the voice has a file in the bank. Confirming writes to it
  // without asking for a name and then closes.
  ASSERT_EQ(app->ui.pending_prompt, PendingPrompt(prompt::QuitWithUnsaved{true}));
  run({action::ConfirmPrompt{}});
  EXPECT_EQ(stored_level("Night Gig"), -7.5f);
  EXPECT_TRUE(app->close_confirmed);
}

TEST_F(VoiceCommands, a_failed_save_keeps_baseline_name_origin_settings_and_the_open_sheet) {
  edit();
  // The first edit makes the load ask, and the confirmed load clears it. The second edit makes the
  // rack differ from its baseline again, so a baseline moved by the failed save would be noticed.
  run({action::LoadVoice{{"Pop Pocket", false}}, action::ConfirmPrompt{}});
  edit();
  // Taken after the load, when the settings already name "Pop Pocket", so a wrong update by the
  // failed save would show as a difference.
  const std::string settings_before = settings_text();
  const RackState baseline = app->editor.baseline;
  // The bank folder cannot be made: a file stands in its place.
  test::write_file(home.bank(), "not a folder");
  run({action::OpenSaveVoice{}, action::SetVoiceNameDraft{"Kept"}, action::SaveVoiceAs{"Kept"}});
  EXPECT_EQ(toast().rfind("Could not save \u201CKept\u201D: ", 0), 0u) << toast();
  EXPECT_EQ(toast_kind(), ToastKind::failure);
  EXPECT_TRUE(racks_equal(app->editor.baseline, baseline));
  EXPECT_EQ(app->editor.voice_name, "Pop Pocket");
  EXPECT_EQ(app->editor.origin, VoiceOrigin::factory);
  // The sheet and the draft stay as they were, so the user can try again without typing the name a
  // second time.
  EXPECT_TRUE(app->ui.save_sheet_open);
  EXPECT_EQ(app->ui.voice_name_draft, "Kept");
  EXPECT_EQ(settings_text(), settings_before);
}

TEST(VoiceDialogs, pass_their_titles_filter_and_proposed_name) {
  const auto import = voice_import_dialog();
  EXPECT_EQ(import.kind, desktop::DialogKind::open_file);
  EXPECT_EQ(import.title, "Import Bass Voice Preset (.rkpreset.json)");
  EXPECT_EQ(import.filter, (desktop::FileFilter{"Rumble Kiln Preset", {"*.json"}}));
  EXPECT_FALSE(import.start_in);
  const auto exported = voice_export_dialog("Slap / Pop");
  EXPECT_EQ(exported.kind, desktop::DialogKind::save_file);
  EXPECT_EQ(exported.title, "Export Bass Voice Preset (.rkpreset.json)");
  // The proposed name is cleaned like a bank file name: the slash becomes a dash and the suffix is
  // added.
  EXPECT_EQ(exported.proposed_name, "Slap - Pop.rkpreset.json");
  EXPECT_EQ(exported.filter, import.filter);
  EXPECT_EQ(vst3_folder_dialog().title, "Choose DAW VST3 Folder to Export RumbleKiln.vst3 (e.g. Documents\\VST3)");
}

TEST(TrimWhiteSpace, trims_unicode_white_space_and_nothing_else) {
  // U+3000 and U+00A0 take more than one byte in UTF-8, so trimming has to step over whole
  // characters. The blank between a and b stays.
  EXPECT_EQ(trim_white_space("\u3000\t a b \u00A0\n"), "a b");
  // These are the first two of the three bytes E3 80 80 that make up U+3000. Trimming must not
  // read past the end or drop them.
  EXPECT_EQ(trim_white_space("\xE3\x80"), "\xE3\x80") << "a cut sequence is not white space";
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space("\u200Bx"), "\u200Bx") << "zero-width space is not White_Space";
}

}  // namespace
}  // namespace rumble_kiln::state::voice

// The editor's voice bank in a temporary data folder with scripted file
// pickers: every operation's outcome and status text.
#include <gtest/gtest.h>

#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/plugin/editor/app/tests/editor_test_support.hpp"

namespace rumble_kiln::application::editor {
namespace {

namespace fs = std::filesystem;
using state::test::rack_at;
using state::test::read_file;
using state::test::write_file;
using test::ScriptedPicker;

// Exercises the voice bank's free functions against a real temporary folder and checks, after each
// step, the status text, the bank's own state and the files on disk. Voices to be listed are
// stored before the bank is built, because the bank keeps its own list and does not follow later
// changes in the folder by itself. Import and export run in steps: the start call puts the picker
// on a thread, the scripted picker releases its answer, and collecting is repeated until the task
// has gone. The answer may be given before or after the start, since the picker keeps it.
class EditorBankTest : public ::testing::Test {
 protected:
  // The desktop copies the picker pointer here. Giving the fixture another picker later does not
  // reach a bank that already exists.
  EditorBank fresh_bank() { return editor_bank_new(test::scripted_desktop(picker)); }
  // The true in the entry marks a user voice, so a factory voice of the same name does not count.
  bool lists(const EditorBank& b, const std::string& name) {
    return std::find(b.voices.begin(), b.voices.end(), state::VoiceEntry{name, true}) != b.voices.end();
  }
  // Reads the level from disk rather than from the bank, so it shows what a save really wrote. An
  // unreadable file fails the check and gives 0, which lets the rest of the test run.
  float stored_level(const std::string& name) {
    auto doc = state::read_voice_file(state::voice_file_path(name));
    EXPECT_TRUE(doc.has_value());
    return doc ? engine::domain::preset::rack_state_from_preset(*doc)->level_db : 0.0f;
  }

  // Declared first so that it is destroyed after the other members. The banks are locals of the
  // test bodies and are gone before it.
  state::test::DataHome home;
  std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
  UiState ui;
  // A known starting text: a test that still finds it afterwards knows that the operation said
  // nothing.
  std::string status = "Hosted by your DAW";
};

TEST_F(EditorBankTest, save_as_trims_the_name_and_refuses_an_empty_one) {
  EditorBank bank = fresh_bank();
  ui.save_sheet_open = true;
  ui.voice_name_draft = "  Deep Dub ";
  save_voice_as(bank, ui, status, "  Deep Dub ", rack_at(-3.0f));
  EXPECT_EQ(status, "Saved Deep Dub");
  EXPECT_TRUE(fs::exists(home.bank() / "Deep Dub.rkpreset.json"));
  EXPECT_EQ(bank.current_name, std::optional<std::string>("Deep Dub"));
  EXPECT_EQ(bank.origin, VoiceOrigin::user);
  EXPECT_TRUE(lists(bank, "Deep Dub"));
  EXPECT_FALSE(ui.save_sheet_open);
  EXPECT_TRUE(ui.voice_name_draft.empty());

  // Spaces and a tab trim to nothing, so the save is refused and only the status changes.
  save_voice_as(bank, ui, status, " \t ", rack_at(0.0f));
  EXPECT_EQ(status, "Give this voice a name before saving");
  // The single entry is Deep Dub from the first save, so the blank name left no file under any
  // name.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.bank()), fs::directory_iterator()), 1);
}

TEST_F(EditorBankTest, a_name_differing_only_in_case_asks_to_overwrite_the_stored_spelling) {
  ASSERT_TRUE(state::save_voice_to_bank("Deep Dub", rack_at(-3.0f)));
  EditorBank bank = fresh_bank();
  // The name is trimmed and then compared without regard to case, so " deep DUB " meets the stored
  // "Deep Dub". The prompt carries the stored spelling, which makes the confirmed save replace
  // that file instead of adding a second one.
  save_voice_as(bank, ui, status, " deep DUB ", rack_at(-9.0f));
  EXPECT_EQ(ui.pending_prompt, PendingPrompt(prompt::Overwrite{"Deep Dub"}));
  EXPECT_EQ(status, "Hosted by your DAW");
  // Still the old -3 dB: until the prompt is confirmed, nothing is written.
  EXPECT_EQ(stored_level("Deep Dub"), -3.0f);

  EXPECT_FALSE(confirm_prompt(bank, ui, status, rack_at(-9.0f)).has_value());
  EXPECT_EQ(status, "Saved Deep Dub");
  EXPECT_EQ(stored_level("Deep Dub"), -9.0f);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ui.pending_prompt));
}

TEST_F(EditorBankTest, save_current_writes_only_a_user_voice) {
  EditorBank bank = fresh_bank();
  const std::string factory(engine::domain::preset::factory_voice_names()[0]);
  ASSERT_TRUE(load_voice(bank, status, {factory, false}));
  // A factory voice has no file to write back to, so this call does nothing. The status is still
  // the one from loading, and the bank folder has not even been created.
  save_current_voice(bank, ui, status, rack_at(-2.0f));
  EXPECT_EQ(status, "Loaded " + factory);
  EXPECT_FALSE(fs::exists(home.bank()));

  // Saving under a name turns the current voice into a user voice. The next plain save may then
  // overwrite it without a prompt, taking the stored level from -1 to -2.
  save_voice_as(bank, ui, status, "Mine", rack_at(-1.0f));
  save_current_voice(bank, ui, status, rack_at(-2.0f));
  EXPECT_EQ(status, "Saved Mine");
  EXPECT_EQ(stored_level("Mine"), -2.0f);
}

TEST_F(EditorBankTest, a_failed_save_says_why) {
  // A plain file takes the place of the bank folder, so the folder cannot be made and the save has
  // to fail.
  write_file(home.bank(), "not a folder");
  EditorBank bank = fresh_bank();
  save_voice_as(bank, ui, status, "Thump", rack_at(0.0f));
  EXPECT_TRUE(status.starts_with("Could not save Thump: could not ")) << status;
  EXPECT_FALSE(bank.current_name.has_value());
}

TEST_F(EditorBankTest, loading_user_and_factory_voices) {
  ASSERT_TRUE(state::save_voice_to_bank("Round", rack_at(-4.0f)));
  ASSERT_TRUE(state::save_voice_to_bank("Gone", rack_at(0.0f)));
  // This file has a voice's file name but no valid JSON, so loading finds it and fails in the
  // reader, unlike Gone, whose file is missing.
  write_file(home.bank() / "Broken.rkpreset.json", "{ not json");
  EditorBank bank = fresh_bank();

  std::optional<RackState> loaded = load_voice(bank, status, {"Round", true});
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->level_db, -4.0f);
  EXPECT_EQ(status, "Loaded Round");
  EXPECT_EQ(bank.origin, VoiceOrigin::user);

  // Cleared because the earlier load may have set it. The request seen below must then come from
  // the failed load, which has a new status to show.
  bank.repaint_requested = false;
  EXPECT_FALSE(load_voice(bank, status, {"Broken", true}));
  EXPECT_TRUE(status.starts_with("Could not load Broken: ")) << status;
  EXPECT_TRUE(bank.repaint_requested);
  // A failed load keeps the voice that was current before it.
  EXPECT_EQ(bank.current_name, std::optional<std::string>("Round"));

  // A voice deleted behind the editor's back leaves the list after the try.
  fs::remove(home.bank() / "Gone.rkpreset.json");
  // The list still holds Gone although its file is removed; the load attempt is what drops the
  // entry.
  ASSERT_TRUE(lists(bank, "Gone"));
  EXPECT_FALSE(load_voice(bank, status, {"Gone", true}));
  EXPECT_EQ(status, "Gone was not found in the preset folder");
  EXPECT_FALSE(lists(bank, "Gone"));

  // An unknown factory name does nothing at all.
  bank.repaint_requested = false;
  EXPECT_FALSE(load_voice(bank, status, {"No Such Voice", false}));
  EXPECT_EQ(status, "Gone was not found in the preset folder");
  EXPECT_FALSE(bank.repaint_requested);
  EXPECT_EQ(bank.current_name, std::optional<std::string>("Round"));
}

TEST_F(EditorBankTest, deleting_voices) {
  ASSERT_TRUE(state::save_voice_to_bank("Old Tone", rack_at(0.0f)));
  ASSERT_TRUE(state::save_voice_to_bank("Other", rack_at(0.0f)));
  fs::create_directories(home.bank() / "Stuck.rkpreset.json");  // a folder: no voice, never offered
  EditorBank bank = fresh_bank();
  ASSERT_TRUE(load_voice(bank, status, {"Old Tone", true}));

  // The request only sets the prompt. The file stays until confirm_prompt runs, and cancelling
  // clears the prompt without touching it.
  request_delete_voice(bank, ui, "Other");
  EXPECT_EQ(ui.pending_prompt, PendingPrompt(prompt::DeleteVoice{"Other"}));
  cancel_prompt(bank, ui);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(ui.pending_prompt));
  EXPECT_TRUE(fs::exists(home.bank() / "Other.rkpreset.json"));

  request_delete_voice(bank, ui, "Other");
  confirm_prompt(bank, ui, status, rack_at(0.0f));
  EXPECT_EQ(status, "Deleted Other");
  EXPECT_FALSE(lists(bank, "Other"));
  // Deleting another voice leaves the current one in place.
  EXPECT_EQ(bank.current_name, std::optional<std::string>("Old Tone"));

  // The current voice deleted: no current voice any more.
  request_delete_voice(bank, ui, "Old Tone");
  confirm_prompt(bank, ui, status, rack_at(0.0f));
  EXPECT_EQ(status, "Deleted Old Tone");
  EXPECT_FALSE(bank.current_name.has_value());
  EXPECT_EQ(bank.origin, VoiceOrigin::unsaved);

  // Neither Nobody nor Stuck is a voice in the list, so asking and confirming changes nothing and
  // the status of the last real deletion stays.
  request_delete_voice(bank, ui, "Nobody");
  confirm_prompt(bank, ui, status, rack_at(0.0f));
  EXPECT_EQ(status, "Deleted Old Tone");

  request_delete_voice(bank, ui, "Stuck");
  confirm_prompt(bank, ui, status, rack_at(0.0f));
  EXPECT_EQ(status, "Deleted Old Tone");
  EXPECT_TRUE(fs::is_directory(home.bank() / "Stuck.rkpreset.json"));
}

TEST_F(EditorBankTest, import_saves_into_the_bank_and_one_dialog_runs_at_a_time) {
  const fs::path source = home.root() / "Warm.json";
  ASSERT_TRUE(state::write_voice_document(source, engine::domain::preset::preset_from_rack_state(rack_at(-5.0f), "")));
  EditorBank bank = fresh_bank();
  // The picker has no answer yet, so the first import stays in flight and the second import and
  // the export are ignored.
  start_import(bank, status);
  start_import(bank, status);
  start_export(bank, status, rack_at(0.0f));
  ASSERT_TRUE(dialog_task_in_flight(bank));
  // Collecting does not wait: while the dialog is open it returns nothing and keeps the task.
  EXPECT_FALSE(collect_task_result(bank, status).has_value());
  EXPECT_TRUE(dialog_task_in_flight(bank));

  picker->answer(source);
  std::optional<RackState> rack = test::collect_when_done(bank, status);
  // The count is raised on the dialog thread, so it is read only after the task has finished;
  // earlier it might still be 0.
  EXPECT_EQ(picker->calls(), 1);
  ASSERT_TRUE(rack);
  EXPECT_EQ(rack->level_db, -5.0f);
  EXPECT_EQ(status, "Imported Warm");
  EXPECT_EQ(bank.current_name, std::optional<std::string>("Warm"));
  EXPECT_TRUE(lists(bank, "Warm"));
}

TEST_F(EditorBankTest, import_failures_and_a_cancelled_dialog) {
  write_file(home.root() / "bad.json", "[]");
  struct Case {
    const char* name;
    DialogChoice answer;
    // For the cancelled dialog this is the starting status, which means that cancelling must leave
    // the text alone.
    const char* status_prefix;
  } cases[] = {
      {"cancelled", DialogChoice(std::nullopt), "Hosted by your DAW"},
      {"unreadable file", DialogChoice(home.root() / "bad.json"), "Import failed: "},
      {"no dialog service", rk::unexpected(std::string(state::desktop::kNoFileDialog)),
       "Import failed: No file dialog is available: install xdg-desktop-portal or zenity."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The new picker must be in place before fresh_bank copies it into the desktop.
    picker = std::make_shared<ScriptedPicker>();
    EditorBank bank = fresh_bank();
    status = "Hosted by your DAW";
    picker->answer(c.answer);
    start_import(bank, status);
    EXPECT_FALSE(test::collect_when_done(bank, status).has_value());
    EXPECT_FALSE(dialog_task_in_flight(bank));
    EXPECT_TRUE(status.starts_with(c.status_prefix)) << status;
    EXPECT_FALSE(bank.current_name.has_value());
  }
}

TEST_F(EditorBankTest, a_broken_voice_file_names_the_reader_error_in_the_status) {
  const struct {
    const char* text;
    // Columns count from 1 and name the last character read. In the first text the 3 is the tenth
    // character; in the second the closing brace is the 33rd, where the missing field becomes
    // certain; in the third null ends at 48.
    const char* message;
  } cases[] = {
      {"{\"name\": 3}", "invalid type: integer `3`, expected a string at line 1 column 10"},
      {"{\"schemaVersion\": 1, \"name\": \"X\"}", "missing field `modules` at line 1 column 33"},
      {"{\"schemaVersion\": 1, \"name\": \"X\", \"author\": null}",
       "invalid type: null, expected a string at line 1 column 48"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path bad = home.root() / "bad.json";
    write_file(bad, c.text);
    picker = std::make_shared<ScriptedPicker>();
    EditorBank bank = fresh_bank();
    picker->answer(bad);
    start_import(bank, status);
    EXPECT_FALSE(test::collect_when_done(bank, status).has_value());
    EXPECT_EQ(status, "Import failed: the file is not valid rack JSON: `" + bad.string() + "`: " + c.message);
  }
}

TEST_F(EditorBankTest, export_suggests_the_current_voice_and_writes_the_rack) {
  EditorBank bank = fresh_bank();
  // The folder "out" does not exist yet, so the export has to create it.
  const fs::path first = home.root() / "out" / "a.rkpreset.json";
  picker->answer(first);
  start_export(bank, status, rack_at(-7.0f));
  test::collect_when_done(bank, status);
  // With no current voice the name falls back to Custom Bass. It is also written into the
  // document, whatever file name the picker returned.
  EXPECT_EQ(picker->last_name(), "Custom Bass");
  EXPECT_EQ(status, "Exported Custom Bass");
  auto doc = state::read_voice_file(first);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->name, "Custom Bass");
  EXPECT_EQ(engine::domain::preset::rack_state_from_preset(*doc)->level_db, -7.0f);

  const std::string factory(engine::domain::preset::factory_voice_names()[3]);
  ASSERT_TRUE(load_voice(bank, status, {factory, false}));
  // The picker still holds its first answer, so this export finishes without a new one and writes
  // to the same path.
  start_export(bank, status, rack_at(0.0f));
  test::collect_when_done(bank, status);
  EXPECT_EQ(picker->last_name(), factory);
  EXPECT_EQ(status, "Exported " + factory);

  // A folder that cannot be made.
  write_file(home.root() / "file", "x");
  picker = std::make_shared<ScriptedPicker>();
  // The bank's desktop still holds the old picker, so it is replaced too. The bank itself stays,
  // along with its current voice.
  bank.desktop = test::scripted_desktop(picker);
  picker->answer(home.root() / "file" / "b.rkpreset.json");
  start_export(bank, status, rack_at(0.0f));
  test::collect_when_done(bank, status);
  EXPECT_TRUE(status.starts_with("Export failed: ")) << status;
}

TEST_F(EditorBankTest, a_dialog_thread_that_cannot_start_or_ends_silently) {
  EditorBank bank = fresh_bank();
  bank.desktop.start_thread = [](std::function<void()>) -> rk::expected<void, std::string> {
    return rk::unexpected(std::string("Resource temporarily unavailable"));
  };
  start_import(bank, status);
  EXPECT_EQ(status, "Import failed: Resource temporarily unavailable");
  // A failed start must not leave a task behind, or the export below would be ignored as a second
  // dialog.
  EXPECT_FALSE(dialog_task_in_flight(bank));
  start_export(bank, status, rack_at(0.0f));
  EXPECT_EQ(status, "Export failed: Resource temporarily unavailable");
  EXPECT_FALSE(dialog_task_in_flight(bank));

  // A picker that fails without answering: the task goes, nothing is said.
  bank = fresh_bank();
  // The exception is thrown on the dialog thread and has to be caught there, since one that
  // escapes a thread ends the whole process. Collecting then finds a finished task without a
  // result.
  bank.desktop.pick_import_path = []() -> DialogChoice { throw std::runtime_error("gone"); };
  status = "Hosted by your DAW";
  start_import(bank, status);
  EXPECT_FALSE(test::collect_when_done(bank, status).has_value());
  EXPECT_FALSE(dialog_task_in_flight(bank));
  EXPECT_EQ(status, "Hosted by your DAW");
}

}  // namespace
}  // namespace rumble_kiln::application::editor

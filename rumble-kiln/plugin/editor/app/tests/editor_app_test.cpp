// The editor application over a recording bridge: what each action sends to
// the host and the processor, the A/B slots, whole-rack announcements, the
// repaint rules and the labels of the embedded shell.
#include <gtest/gtest.h>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/parameter/address.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/plugin/editor/app/tests/editor_test_support.hpp"
#include "rumble-kiln/views/shell/shell.hpp"

namespace rumble_kiln::application::editor {
namespace {

namespace param = engine::domain::parameter;
namespace rack = engine::domain::rack;
namespace i18n = orvix_kit::i18n;
using Kind = engine::domain::catalogue::ModuleKind;
using K = EditCommandKind;
using test::EditorFixture;

// Dereferenced unchecked, so the module must have a host id for its enabled switch.
std::uint16_t enabled_id(std::uint8_t module) {
  return *param::param_id_of({param::ParamOp::kModuleEnabled, module, 0});
}
// What a change outside a drag looks like to the host: a complete gesture around a single perform.
std::vector<EditCommand> triple(std::uint16_t id, float v) {
  return {{K::begin, id, 0}, {K::perform, id, v}, {K::end, id, 0}};
}
// Gives 16 when the chain holds all sixteen modules, so callers must check the result before using
// it as a module.
std::uint8_t first_absent(const RackState& r) {
  for (std::uint8_t m = 0; m < 16; ++m) {
    if (!rack::rack_chain_contains(r.chain, static_cast<Kind>(m))) return m;
  }
  return 16;
}
std::uint8_t chain_at(const RackState& r, std::size_t i) { return static_cast<std::uint8_t>(r.chain.kinds[i]); }

// The 196 host parameters of a rack, each as its own gesture, in id order.
std::vector<EditCommand> announcement(const RackState& r) {
  // Comes to 196 times 3, or 588 commands. Values are read from the rack itself, so the list fits
  // whichever rack was installed.
  std::vector<EditCommand> out;
  for (std::uint16_t id = 0; id < 196; ++id) {
    for (const EditCommand& c : triple(id, param::get_param_normalized(id, r))) out.push_back(c);
  }
  return out;
}

// Each case states whether a rack is installed, which host edits go out and which module ends up
// selected. Moves, swaps and the guard mode install a rack without any edits, while adding and
// removing also send the module's enabled switch. Actions that change nothing can still move the
// selection, as when adding a module that is already there.
TEST(EditorActions, chain_edits_reach_the_processor_only_when_they_change_the_rack) {
  const RackState start = rack::default_rack_state();
  const std::uint8_t absent = first_absent(start);
  const std::uint8_t first = chain_at(start, 0), second = chain_at(start, 1);
  // The absent-module cases mean nothing unless the default chain leaves at least one module out.
  ASSERT_LT(absent, 16);
  struct Case {
    const char* name;
    Action action;
    bool applied;
    std::vector<EditCommand> edits;
    std::uint8_t selected;
  } cases[] = {
      {"add an absent module", action::AddModule{absent}, true, triple(enabled_id(absent), 1.0f), absent},
      {"add a module already there", action::AddModule{first}, false, {}, first},
      {"remove a module", action::RemoveModule{second}, true, triple(enabled_id(second), 0.0f), kNoModule},
      {"remove an absent module", action::RemoveModule{absent}, false, {}, kNoModule},
      {"move a module", action::MoveModule{first, 3}, true, {}, first},
      {"move a module to where it is", action::MoveModule{first, 0}, false, {}, first},
      {"swap two modules", action::SwapModules{second, first}, true, {}, second},
      {"swap a module with an absent one", action::SwapModules{first, absent}, false, {}, first},
      {"guard mode changed", action::SetGuardMode{1}, true, {}, kNoModule},
      {"guard mode unchanged", action::SetGuardMode{0}, false, {}, kNoModule},
  };
  // A fresh fixture per case, so no selection or rack carries over from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    f.bridge->snap.rack = start;
    f.frame();
    // Drops whatever the first frame sent, leaving only the action's own edits to compare.
    f.bridge->edits.clear();
    f.app->apply_actions(f.ctx, {c.action});
    // The applied list is not cleared after the frame, so this also shows that drawing alone
    // installs no rack.
    EXPECT_EQ(f.bridge->applied.size(), c.applied ? 1u : 0u);
    EXPECT_EQ(f.bridge->edits, c.edits);
    EXPECT_EQ(f.app->ui().selected_module, c.selected);
  }
}

TEST(EditorActions, added_and_removed_modules_mark_their_cards_and_move_the_selection) {
  EditorFixture f;
  RackState r = rack::default_rack_state();
  f.bridge->snap.rack = r;
  f.frame();
  const std::uint8_t first = chain_at(r, 0), second = chain_at(r, 1);
  // The module is already in the chain, so this shows that the card opens and is revealed even
  // when the rack stays the same.
  f.app->apply_actions(f.ctx, {action::AddModule{first}});
  EXPECT_EQ(f.app->ui().card_expanded[first], std::optional<bool>(true));
  EXPECT_EQ(f.app->ui().reveal_module, first);
  // Removing the selected module selects the new first module of the chain.
  f.app->apply_actions(f.ctx, {action::RemoveModule{first}});
  // The card goes back to having no stored state, which is different from being stored as closed.
  EXPECT_FALSE(f.app->ui().card_expanded[first].has_value());
  EXPECT_EQ(f.app->ui().selected_module, second);

  // Removing the last module leaves no selection.
  r.chain = rack::rack_chain_from_kinds(std::array{static_cast<Kind>(second)});
  // Changed without drawing a frame, so the removal has to work on the processor's present rack;
  // the last drawn one would leave other modules in the chain.
  f.bridge->snap.rack = r;
  // Both actions travel in one queue and are handled in order, so the removal already sees the new
  // selection.
  f.app->apply_actions(f.ctx, {action::SelectModule{second}, action::RemoveModule{second}});
  EXPECT_EQ(f.app->ui().selected_module, kNoModule);
  EXPECT_EQ(f.bridge->snap.rack.chain.length, 0);
}

TEST(EditorActions, reset_module_sends_each_default_and_leaves_the_chain) {
  EditorFixture f;
  f.frame();
  f.app->apply_actions(f.ctx, {action::ResetModule{2}});
  const auto& controls = engine::domain::catalogue::module_descriptor(Kind::kDrive).controls;
  // A reset works through parameter edits alone; no whole rack is installed.
  EXPECT_TRUE(f.bridge->applied.empty());
  ASSERT_EQ(f.bridge->edits.size(), 3 * controls.size());
  // Each control takes three commands, so its perform sits at 3i + 1: index 1 for the first
  // control, 4 for the second.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const auto id = *param::param_id_of({param::ParamOp::kModuleControl, 2, i});
    EXPECT_EQ(f.bridge->edits[3 * i + 1], (EditCommand{K::perform, id, param::default_param_normalized(id)}));
  }
}

// Follows two racks that differ only in level through three swaps and a copy, checking the
// processor's side and the stored slot after each step.
TEST(EditorActions, swap_ab_twice_returns_to_slot_a_and_copy_names_both_slots) {
  EditorFixture f;
  const RackState a = rack::default_rack_state();
  RackState b = a;
  b.level_db = -6.0f;
  f.bridge->snap.rack = a;
  f.frame();                // the other slot starts as the processor's rack
  f.bridge->snap.rack = b;  // the host changed the rack meanwhile
  f.bridge->edits.clear();

  // The processor holds b and the other slot a, so the swap installs a and stores b. Since b was
  // never drawn, finding it in the slot shows that the swap reads the processor afresh.
  f.app->apply_actions(f.ctx, {action::SwapAB{}});
  EXPECT_EQ(f.status(), "Comparing Slot B");
  EXPECT_EQ(f.app->active_slot(), 1);
  EXPECT_EQ(f.bridge->snap.rack, a);
  EXPECT_EQ(f.app->other_slot(), std::optional<RackState>(b));
  EXPECT_EQ(f.bridge->edits, announcement(a));

  // The same exchange in reverse: b goes back to the processor, a to the slot, and the active slot
  // returns to 0.
  f.app->apply_actions(f.ctx, {action::SwapAB{}});
  EXPECT_EQ(f.status(), "Comparing Slot A");
  EXPECT_EQ(f.app->active_slot(), 0);
  EXPECT_EQ(f.bridge->snap.rack, b);
  EXPECT_EQ(f.app->other_slot(), std::optional<RackState>(a));

  // Copying while B is active fills the other slot; the processor keeps its rack.
  f.app->apply_actions(f.ctx, {action::SwapAB{}});
  // Counted after the swap, which installs a rack itself, so any increase would come from the
  // copy.
  const std::size_t installs = f.bridge->applied.size();
  f.app->apply_actions(f.ctx, {action::CopySlot{}});
  EXPECT_EQ(f.status(), "Copied Slot B \u2192 Slot A");
  // The slot held b until the copy; now both sides hold a.
  EXPECT_EQ(f.app->other_slot(), std::optional<RackState>(a));
  EXPECT_EQ(f.bridge->applied.size(), installs);
}

TEST(EditorActions, a_loaded_voice_is_installed_and_announced_in_id_order) {
  EditorFixture f;
  f.frame();
  // Makes slot B active, so the later check for slot 0 shows that loading a voice resets it.
  f.app->apply_actions(f.ctx, {action::SwapAB{}});
  // Leaves a gesture open on id 40, as if the voice were loaded in the middle of a drag.
  f.app->apply_actions(f.ctx, {action::BeginEdit{*param::decode_param_id(40)}});
  f.bridge->edits.clear();
  f.bridge->applied.clear();
  const std::string name(engine::domain::preset::factory_voice_names()[5]);
  const RackState voice = *engine::domain::preset::factory_voice_state(name);

  f.app->apply_actions(f.ctx, {action::LoadVoice{{name, false}}});
  // Compares the whole list, so a second install or a different rack would fail here.
  ASSERT_EQ(f.bridge->applied, std::vector<RackState>{voice});
  // The open gesture ends first; then 0..195, each a triple of its own.
  std::vector<EditCommand> expected{{K::end, 40, 0}};
  for (const EditCommand& c : announcement(voice)) expected.push_back(c);
  // One end plus 588 announced commands, 589 in all, compared in order.
  EXPECT_EQ(f.bridge->edits, expected);
  // A load fills both slots, so a swap straight afterwards would compare the voice with itself.
  EXPECT_EQ(f.app->other_slot(), std::optional<RackState>(voice));
  EXPECT_EQ(f.app->active_slot(), 0);
  EXPECT_EQ(f.status(), "Loaded " + name);

  // A reset installs the default rack the same way and forgets the voice.
  f.app->apply_actions(f.ctx, {action::ResetRack{}});
  EXPECT_EQ(f.bridge->snap.rack, rack::default_rack_state());
  // The load had made the factory voice current; the reset has to clear that, or the label would
  // name a voice no longer in the rack.
  EXPECT_FALSE(f.app->bank().current_name.has_value());
}

TEST(EditorActions, view_state_actions_and_the_presets_folder) {
  EditorEnvironment env;
  // Fails on purpose with a path and a message that differ, so the status check can tell which of
  // them is shown.
  env.open_presets_folder = []() -> rk::expected<void, state::PresetError> {
    return rk::unexpected(
        state::PresetError{engine::domain::preset::IoFailure{"create", "/x/presets", "Read-only file system"}});
  };
  EditorFixture f(std::move(env));
  f.frame();
  f.app->apply_actions(f.ctx, {action::SetSettingsOpen{true}, action::SetAboutOpen{true},
                               action::SetSaveSheetOpen{true}, action::SetVoiceNameDraft{"Thump"}});
  EXPECT_TRUE(f.app->ui().settings_open && f.app->ui().about_open && f.app->ui().save_sheet_open);
  // Opening the save sheet also asks for keyboard focus on the name field.
  EXPECT_TRUE(f.app->ui().save_name_focus_request);
  EXPECT_EQ(f.app->ui().voice_name_draft, "Thump");
  // None of these five may reach the processor or the host, or replace the default status text.
  f.app->apply_actions(f.ctx, {action::ToggleBypass{}, action::Undo{}, action::RequestQuit{},
                               action::SetSampleRate{96000}, action::ToggleDemoRiff{}});
  EXPECT_TRUE(f.bridge->applied.empty() && f.bridge->edits.empty());
  EXPECT_EQ(f.status(), "Hosted by your DAW");
  f.app->apply_actions(f.ctx, {action::OpenPresetsFolder{}});
  // The status line shows the failure's own message, not the whole sentence.
  EXPECT_EQ(f.status(), "Read-only file system");
}

TEST(EditorFrame, any_action_asks_for_another_frame) {
  EditorFixture f;
  // Two frames let the repaint requests of start-up settle, so the third can be expected to ask
  // for none.
  f.frame();
  f.frame();
  ASSERT_FALSE(f.frame().repaint_after_s.has_value());
  // Even an action the editor ignores.
  EXPECT_EQ(f.frame({action::ToggleBypass{}}).repaint_after_s, std::optional<double>(0.0));
  // The request lasts for one frame; otherwise a single action would keep the editor redrawing.
  EXPECT_FALSE(f.frame().repaint_after_s.has_value());
}

// Goes through the reasons to repaint one at a time, returning to a quiet state after each so that
// the next check proves its own cause.
TEST(EditorFrame, wants_repaint_follows_the_processor_latency_and_dialogs) {
  auto picker = std::make_shared<test::ScriptedPicker>();
  EditorEnvironment env;
  env.desktop = test::scripted_desktop(picker);
  EditorFixture f(std::move(env));
  EXPECT_TRUE(f.app->wants_repaint());  // nothing drawn yet
  f.frame();
  EXPECT_FALSE(f.app->wants_repaint());

  // A meter level alone is enough, as it is part of the compared snapshot.
  f.bridge->snap.output_db = -12.0f;
  EXPECT_TRUE(f.app->wants_repaint());
  f.frame();
  EXPECT_FALSE(f.app->wants_repaint());
  f.bridge->snap.rack.modules[3].values[0] = std::numeric_limits<float>::quiet_NaN();
  f.frame();
  // Drawing does not settle this one: the snapshot differs from its own copy for as long as the
  // NaN stays in the rack.
  EXPECT_TRUE(f.app->wants_repaint());  // a NaN never equals itself
  // Takes the NaN away and draws again, so the latency check below starts from a quiet editor.
  f.bridge->snap.rack = rack::default_rack_state();
  f.frame();

  f.bridge->latency = 384;
  EXPECT_TRUE(f.app->wants_repaint());
  f.frame();
  EXPECT_FALSE(f.app->wants_repaint());
  EXPECT_EQ(f.app->ui().lookahead_latency_samples, std::optional<std::uint32_t>(384));

  f.frame({action::ImportVoice{}});
  // The picker has not answered, so the pending task alone keeps frames coming to collect its
  // result.
  EXPECT_TRUE(f.app->wants_repaint());
  // An answer without a path still ends the task, and the repaints stop with it.
  picker->answer(std::nullopt);
  f.settle_dialog();
  EXPECT_FALSE(f.app->wants_repaint());
}

// Both Chinese catalogues expect the same two texts, while Japanese and German expect the English
// ones. The texts are spelled out here and not taken from the label constants, so a changed
// constant shows up as a failure.
TEST(EditorFrame, the_view_model_carries_the_processor_and_the_language_labels) {
  struct Case {
    i18n::CatalogLanguage language;
    const char* status;
    const char* label;
  } cases[] = {
      {i18n::CatalogLanguage::kZhCn, "\xE7\x94\xB1\xE5\xAE\xBF\xE4\xB8\xBB\xE6\x89\x98\xE7\xAE\xA1",
       "\xE5\xAE\xBF\xE4\xB8\xBB\xE5\xB7\xA5\xE7\xA8\x8B"},
      {i18n::CatalogLanguage::kZhHant, "\xE7\x94\xB1\xE5\xAE\xBF\xE4\xB8\xBB\xE6\x89\x98\xE7\xAE\xA1",
       "\xE5\xAE\xBF\xE4\xB8\xBB\xE5\xB7\xA5\xE7\xA8\x8B"},
      {i18n::CatalogLanguage::kEn, "Hosted by your DAW", "Host project"},
      {i18n::CatalogLanguage::kJa, "Hosted by your DAW", "Host project"},
      {i18n::CatalogLanguage::kDe, "Hosted by your DAW", "Host project"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(i18n::language_code(c.language));
    EditorFixture f;
    orvix_kit::runtime::KitLanguageMemory memory(f.ctx);
    // Stored before the first frame, because a single frame is drawn and its labels must already
    // be in this language.
    i18n::language_selection_set(memory, c.language);  // remembered from an earlier run
    f.bridge->snap.sample_rate = 44100;
    f.bridge->snap.input_db = -9.0f;
    f.frame();
    // Stops here when nothing was drawn, since the checks below dereference seen.
    ASSERT_TRUE(f.seen);
    EXPECT_EQ(f.seen->status_text, c.status);
    EXPECT_EQ(f.seen->voice_name, c.label);
    EXPECT_TRUE(f.seen->embedded);
    // Joins the processor's sample rate and the bridge's host format in one text.
    EXPECT_EQ(f.seen->status_detail, "44100 Hz \u00b7 VST3");
    EXPECT_EQ(f.seen->meters.input_db, -9.0f);
    EXPECT_EQ(f.seen->applied_audio_settings->sample_rate, 44100u);
    EXPECT_EQ(f.app->ui().sample_rate_hz, std::optional<std::uint32_t>(44100));
    // The size of the list before this test has saved any voice.
    EXPECT_EQ(f.seen->voice_listing.size(), 32u);
    EXPECT_EQ(f.seen->appearance, kDefaultEditorAppearance);
  }
}

// Takes one voice through saving, deletion and import by way of frames, so the label, the status
// text and the list are checked as the views receive them.
TEST(EditorFrame, voices_from_the_views_reach_the_processor_and_the_label) {
  auto picker = std::make_shared<test::ScriptedPicker>();
  EditorEnvironment env;
  env.desktop = test::scripted_desktop(picker);
  EditorFixture f(std::move(env));
  f.bridge->snap.rack.level_db = -2.0f;
  f.frame({action::SaveVoiceAs{"Mine"}});
  // Another frame, because seen holds the view model as last drawn and has to be drawn again after
  // the action.
  f.frame();
  EXPECT_EQ(f.seen->voice_name, "Mine");
  EXPECT_EQ(f.seen->voice_origin, VoiceOrigin::user);
  EXPECT_EQ(f.seen->status_text, "Saved Mine");
  // User voices are listed after the factory ones, so the one just saved comes last.
  EXPECT_EQ(f.seen->voice_listing.back(), (state::VoiceEntry{"Mine", true}));

  // This only raises the prompt; the voice is deleted by the confirmation in the next frame.
  f.frame({action::RequestDeleteVoice{"Mine"}});
  f.frame({action::ConfirmPrompt{}});
  f.frame();
  // The deleted voice was the current one, so the label falls back to the text used when no voice
  // is current.
  EXPECT_EQ(f.seen->voice_name, "Host project");
  EXPECT_EQ(f.seen->status_text, "Deleted Mine");

  // An imported voice is installed like a loaded one, at the next frame.
  const std::filesystem::path source = f.home.root() / "Warm.json";
  // The import needs a real file to read, so a failed write ends the test here.
  ASSERT_TRUE(state::write_voice_document(
      source, engine::domain::preset::preset_from_rack_state(state::test::rack_at(-5.0f), "Warm")));
  f.bridge->edits.clear();
  // Given before the import starts, so the picker has its answer as soon as it is asked.
  picker->answer(source);
  f.frame({action::ImportVoice{}});
  f.settle_dialog();
  ASSERT_FALSE(f.bridge->applied.empty());
  EXPECT_EQ(f.bridge->snap.rack.level_db, -5.0f);
  // The expected values come from the rack the processor now holds, so this checks that what the
  // host was told agrees with what was installed.
  EXPECT_EQ(f.bridge->edits, announcement(f.bridge->snap.rack));
  EXPECT_EQ(f.status(), "Imported Warm");
  // As with a loaded voice, the other slot takes the imported rack too.
  EXPECT_EQ(f.app->other_slot(), std::optional<RackState>(f.bridge->snap.rack));
}

// Runs the real shell in place of the fixture's drawing, to show that it can draw from the
// editor's view model.
TEST(EditorFrame, the_embedded_shell_draws_from_the_editor) {
  EditorEnvironment env;
  env.draw_shell = [](Region& root, const ShellViewModel& vm, UiState& ui) {
    return views::shell::draw_shell(root, vm, ui);
  };
  EditorFixture f(std::move(env));
  orvix_kit::fonts::install_kit_fonts(f.ctx);
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_EQ(f.status(), "Hosted by your DAW");
  // With no input, drawing must send nothing; a control that wrote its value back while being
  // drawn would show up here as a host edit.
  EXPECT_TRUE(f.bridge->edits.empty());
}

}  // namespace
}  // namespace rumble_kiln::application::editor

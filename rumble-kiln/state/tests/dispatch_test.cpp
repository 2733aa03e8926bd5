/*
 * Feeds batches of actions to a headless app and then reads the editor, interface state, toasts
 * and controller to see what changed. Undo entries merge by edit key and elapsed time, so the
 * tests move a manual clock themselves to decide whether two edits belong together. The queue and
 * the history stack are also driven directly, without the app, where only their own rules matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln/application/actions/action.hpp"
#include "rumble-kiln/application/history/stack.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/state/tests/app_test_support.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace rumble_kiln::state {
using namespace rumble_kiln::application;
namespace {

using engine::domain::catalogue::ModuleKind;
using engine::domain::rack::default_rack_state;
using test::DataHome;

constexpr std::uint8_t kComp = static_cast<std::uint8_t>(ModuleKind::kComp);

// Members are built in the order written, so the data home and the clock exist before the app is
// made, and the app is destroyed before them.
struct Dispatch : ::testing::Test {
  DataHome home;
  ManualClock clock;
  std::unique_ptr<App> app = app_new_headless(test::quiet_env(clock));

  void frame(ActionQueue actions) { apply_actions(*app, actions); }
  // Sets a compressor control to a fraction of its range.
  void knob(std::size_t index, float fraction) {
    // A fraction of 0 gives the control's minimum and 1 its maximum. The index must be a valid
    // one, as it is used on the descriptor directly.
    const auto& p = engine::domain::catalogue::module_descriptor(ModuleKind::kComp).controls[index];
    const float value = p.min_value() + (p.max_value() - p.min_value()) * fraction;
    // The whole gesture goes into one batch, so two calls are two finished gestures that may still
    // merge into one undo entry.
    frame({action::BeginEdit{}, action::SetControl{kComp, index, value}, action::EndEdit{}});
  }
  // The starting state is itself an entry: a fresh app reads 1, and one edit makes it 2.
  std::size_t undo_depth() const { return app->editor.history.undo.size(); }
};

TEST(ActionQueue, equal_actions_are_queued_once_and_nan_never_matches) {
  ActionQueue q;
  queue_action(q, action::SetControl{1, 2, 0.5f});
  queue_action(q, action::SetControl{1, 2, 0.5f});
  queue_action(q, action::SetControl{1, 2, 0.6f});
  queue_action(q, action::SetControl{1, 2, NAN});
  queue_action(q, action::SetControl{1, 2, NAN});
  queue_action(q, action::LoadVoice{{"Deep Dub", true}});
  queue_action(q, action::LoadVoice{{"Deep Dub", false}});
  // Seven actions went in and one was dropped, the repeat of 0.5. Both NaN actions stay because
  // NaN equals nothing, and the two voices differ in their flag.
  EXPECT_EQ(q.size(), 6u);
  // The tags are pinned as numbers, so a change to the action list that shifts them shows up here.
  EXPECT_EQ(action_tag(action::ConfirmPrompt{}), 34);
  EXPECT_EQ(action_tag(action::SetAppearance{}), 48);
  EXPECT_EQ(action_tag(action::End{}), kEndActionTag);
  EXPECT_EQ(action_tag(action::ExportVoice{}), 30);
}

TEST_F(Dispatch, knob_frames_coalesce_below_the_window_only) {
  knob(0, 0.1f);
  EXPECT_EQ(undo_depth(), 2u);
  clock.advance_ms(899);
  knob(0, 0.2f);
  EXPECT_EQ(undo_depth(), 2u) << "0.899 s apart coalesce";
  // The limit itself is already outside the window: 899 ms merges, 900 ms does not.
  clock.advance_ms(900);
  knob(0, 0.3f);
  EXPECT_EQ(undo_depth(), 3u) << "0.900 s apart do not";
  // The clock has not moved since the last edit, so the different control index alone forces the
  // new entry.
  knob(1, 0.3f);
  EXPECT_EQ(undo_depth(), 4u) << "another control starts an entry";
}

TEST_F(Dispatch, master_level_first_keys_the_batch_as_kind_one) {
  frame({action::SetMasterLevel{-3.0f}, action::SetControl{kComp, 0, 0.4f}});
  EXPECT_EQ(app->editor.history.last_key.kind, 1);
  clock.advance_ms(10);
  // Had the mixed batch been keyed by its compressor control, this edit would not match it and
  // would make a third entry.
  frame({action::SetMasterLevel{-4.0f}});
  EXPECT_EQ(undo_depth(), 2u);
}

TEST_F(Dispatch, undo_breaks_coalescing_and_the_next_edit_clears_redo) {
  knob(0, 0.1f);
  clock.advance_ms(1000);
  knob(0, 0.2f);
  ASSERT_EQ(undo_depth(), 3u);
  frame({action::Undo{}});
  EXPECT_EQ(app->editor.history.redo.size(), 1u);
  clock.advance_ms(10);
  // Time and control would allow a merge with the last edit, but the undo in between forbids it.
  // The depth goes from 2 back to 3, and the undone state can no longer be redone.
  knob(0, 0.25f);
  EXPECT_EQ(undo_depth(), 3u);
  EXPECT_TRUE(app->editor.history.redo.empty());
  clock.advance_ms(10);
  knob(0, 0.26f);
  EXPECT_EQ(undo_depth(), 3u) << "coalescing resumes after the first edit";
}

TEST_F(Dispatch, sixty_five_edits_keep_sixty_four_and_undo_stops_after_sixty_three) {
  for (int i = 0; i < 65; ++i) {
    // Edits a second apart never merge, so 65 of them plus the starting entry overrun the limit
    // and the oldest entries are dropped.
    clock.advance_ms(1000);
    frame({action::SetMasterLevel{-20.0f + static_cast<float>(i) * 0.1f}});
  }
  EXPECT_EQ(undo_depth(), 64u);
  int undos = 0;
  while (history_undo(app->editor.history)) ++undos;
  // The last remaining entry is the current state, not a step to go back to, so 64 entries give 63
  // undos.
  EXPECT_EQ(undos, 63);
}

TEST_F(Dispatch, a_lone_entry_undo_changes_and_publishes_nothing) {
  const RackState before = app->editor.current;
  frame({action::Undo{}});
  EXPECT_TRUE(racks_equal(before, app->editor.current));
  EXPECT_EQ(undo_depth(), 1u);
  EXPECT_TRUE(app->editor.history.redo.empty());
}

TEST_F(Dispatch, unknown_rates_and_buffers_snap) {
  frame({action::SetSampleRate{22050}});
  EXPECT_EQ(app->controller->requested().sample_rate, 48000u);
  frame({action::SetBufferFrames{100}});
  EXPECT_EQ(app->controller->requested().buffer_frames, 256u);
  // Accepted values pass through unchanged, and both settings survive when they arrive in one
  // batch.
  frame({action::SetSampleRate{96000}, action::SetBufferFrames{512}});
  EXPECT_EQ(app->controller->requested().sample_rate, 96000u);
  EXPECT_EQ(app->controller->requested().buffer_frames, 512u);
}

TEST_F(Dispatch, module_chain_edits_select_as_the_table_says) {
  // Fill the chain, then add one more: the chain stays, the module is selected.
  RackState& live = app->editor.current;
  // This fills the live rack directly instead of through actions, so no undo entries come of it.
  for (std::uint8_t m = 0; m < 16; ++m) engine::domain::rack::rack_chain_insert(live, static_cast<ModuleKind>(m));
  ASSERT_EQ(live.chain.length, 16);
  const auto chain = live.chain;
  frame({action::AddModule{3}});
  EXPECT_TRUE(chain == app->editor.current.chain);
  EXPECT_EQ(app->ui.selected_module, 3);
  EXPECT_EQ(app->ui.reveal_module, 3);
  EXPECT_EQ(app->ui.card_expanded[3], std::optional<bool>(true));

  const auto first = app->editor.current.chain.kinds[0];
  // The selection takes effect before the removal in the same batch, so the removed module is the
  // selected one and the selection has to move to the new front of the chain.
  frame(
      {action::SelectModule{static_cast<std::uint8_t>(first)}, action::RemoveModule{static_cast<std::uint8_t>(first)}});
  EXPECT_EQ(app->ui.selected_module, static_cast<std::uint8_t>(app->editor.current.chain.kinds[0]));
  EXPECT_FALSE(app->editor.current.modules[static_cast<std::size_t>(first)].enabled);
}

TEST_F(Dispatch, out_of_range_controls_and_idle_demo_riff_do_nothing) {
  const RackState before = app->editor.current;
  // Index 25 is past the compressor's controls; the action is ignored and leaves no undo entry.
  frame({action::SetControl{kComp, 25, 1.0f}, action::ToggleDemoRiff{}});
  EXPECT_TRUE(racks_equal(before, app->editor.current));
  EXPECT_FALSE(app->controller->switches().riff_playing->load());
  EXPECT_EQ(undo_depth(), 1u);
}

TEST_F(Dispatch, ab_slots_swap_and_copy_with_their_toasts) {
  frame({action::SetMasterLevel{-6.0f}});
  frame({action::SwapAB{}});
  EXPECT_EQ(app->toasts.toast->text, "Comparing Slot B");
  EXPECT_EQ(app->editor.current.level_db, 0.0f);
  EXPECT_EQ(app->editor.other_slot.level_db, -6.0f);
  // Copying goes from the slot now in use to the other one, so the direction in the toast turns
  // round after the next swap.
  frame({action::CopySlot{}});
  EXPECT_EQ(app->toasts.toast->text, "Copied Slot B \u2192 Slot A");
  frame({action::SwapAB{}});
  EXPECT_EQ(app->toasts.toast->text, "Comparing Slot A");
  frame({action::CopySlot{}});
  EXPECT_EQ(app->toasts.toast->text, "Copied Slot A \u2192 Slot B");
}

TEST_F(Dispatch, prompts_and_quit) {
  frame({action::RequestQuit{}});
  EXPECT_TRUE(app->close_confirmed) << "nothing unsaved";
  // The flag is cleared by hand so that the next request is judged afresh, this time with an
  // unsaved edit that must bring up the prompt.
  app->close_confirmed = false;
  frame({action::SetMasterLevel{-2.0f}});
  frame({action::RequestQuit{}});
  EXPECT_FALSE(app->close_confirmed);
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt(prompt::QuitWithUnsaved{false}));
  frame({action::DiscardAndQuit{}});
  EXPECT_TRUE(app->close_confirmed);
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt{});
}

TEST(History, pushing_into_full_stacks_and_comparing_allocate_nothing) {
  HistoryStack h = history_new(default_rack_state());
  RackState r = default_rack_state();
  MonotonicNs now = 0;
  // All pushes share one key, but they are a second apart, so none merge and 70 of them fill the
  // stack to its limit.
  for (int i = 0; i < 70; ++i) {
    r.level_db = static_cast<float>(i % 30) - 20.0f;
    now += 1'000'000'000;
    push_history(h, r, EditKey{1, 0, 0}, now);
  }
  ASSERT_EQ(h.undo.size(), kHistoryLimit);
  RackState a = default_rack_state();
  RackState b = a;
  {
    // The racks and the full stack are prepared before the guard starts, so it counts just the
    // pushes and comparisons. A push into a full stack has to drop an entry and reuse the memory
    // it has.
    test_support::AllocGuard guard;
    for (int i = 0; i < 10; ++i) {
      r.level_db = 5.0f + static_cast<float>(i) * 0.1f;
      now += 1'000'000'000;
      push_history(h, r, EditKey{1, 0, 0}, now);
      EXPECT_TRUE(racks_equal(a, b));
    }
    EXPECT_EQ(guard.allocations(), 0u);
  }
  // Both racks get the same NaN in the same place, so a byte comparison would call them equal
  // where a float comparison does not.
  b.modules[0].values[0] = NAN;
  a.modules[0].values[0] = NAN;
  EXPECT_FALSE(racks_equal(a, b)) << "NaN counts as a difference";
}

TEST(History, origin_unsaved_is_always_modified) {
  DataHome home;
  VoiceEditor e = voice_editor_new(presets_dir());
  EXPECT_FALSE(has_unsaved_changes(e));
  // No edit is made here: marking the rack is enough to turn the answer from false to true.
  mark_unsaved_rack(e);
  EXPECT_TRUE(has_unsaved_changes(e));
  EXPECT_EQ(e.voice_name, "Unsaved rack");
}

}  // namespace
}  // namespace rumble_kiln::state

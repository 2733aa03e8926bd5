#include <gtest/gtest.h>

#include "orvix-kit/components/decision_dialog.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "overlay_fixture.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

DecisionDialog typed_dialog() {
  DecisionDialog d;
  d.id = kit_id("confirm");
  d.kind = DecisionKind::delete_item;
  d.message = "This removes the voice.";
  d.typed_token = "Abcdefgh";
  return d;
}

struct ConfirmRun {
  OverlayFixture fx;
  DecisionOutcome last = DecisionOutcome::none;
  DecisionOutcome step(const DecisionDialog& d, std::vector<InputEvent> events = {}) {
    fx.frame(std::move(events), [&](Region& root) { last = confirm_dialog_show(d, root); });
    return last;
  }
  // Frames without input, so that the entry's focus reaches the editor.
  void settle(const DecisionDialog& d, int frames = 3) {
    for (int i = 0; i < frames; ++i) step(d);
  }
};

TEST(ConfirmDialogInput, UnmatchedTokenShakesOnEnterAndExactConfirms) {
  ConfirmRun run;
  const DecisionDialog d = typed_dialog();
  run.settle(d);
  run.step(d, {TextEvent{"abcd"}});
  EXPECT_EQ(*run.fx.ctx.memory().load<std::string>(runtime::keys::confirm_typed(d.id)), "abcd");
  EXPECT_EQ(run.step(d, {press(Key::Enter), release(Key::Enter)}), DecisionOutcome::none);
  EXPECT_TRUE(run.fx.ctx.memory().load<double>(runtime::keys::shake_start(d.id)).has_value());
  // Clear (the editor sees a key go down once per frame it was up) and type the token exactly.
  run.settle(d);
  for (int i = 0; i < 4; ++i) {
    run.step(d, {press(Key::Backspace)});
    run.step(d, {release(Key::Backspace)});
  }
  EXPECT_EQ(*run.fx.ctx.memory().load<std::string>(runtime::keys::confirm_typed(d.id)), "");
  run.step(d, {TextEvent{"Abcdefgh"}});
  EXPECT_EQ(run.step(d, {press(Key::Enter), release(Key::Enter)}), DecisionOutcome::confirmed);
  EXPECT_FALSE(run.fx.ctx.memory().load<std::string>(runtime::keys::confirm_typed(d.id)).has_value());
}

TEST(ConfirmDialogInput, EnterCancelsAndDismissalCancels) {
  ConfirmRun run;
  DecisionDialog d;
  d.id = kit_id("plain");
  d.message = "Sure?";
  d.enter_cancels = true;
  run.step(d);
  EXPECT_EQ(run.step(d, {press(Key::Enter)}), DecisionOutcome::cancelled);

  ConfirmRun esc;
  const DecisionDialog t = typed_dialog();
  esc.step(t);
  esc.step(t);
  EXPECT_EQ(esc.step(t, {press(Key::Escape)}), DecisionOutcome::cancelled);
}

TEST(ConfirmDialogInput, ADecisionInADiscardedPassIsReportedOnceInTheNextPass) {
  OverlayFixture fx;
  DecisionDialog d;
  d.id = kit_id("plain");
  d.message = "Sure?";
  std::vector<DecisionOutcome> seen;
  const auto build = [&](Region& root) {
    if (root.ctx().pass_index() == 0) root.ctx().request_discard("measure a toast");
    seen.push_back(confirm_dialog_show(d, root));
  };
  fx.frame(build);
  seen.clear();
  fx.frame({press(Key::Enter)}, build);
  EXPECT_EQ(seen, (std::vector<DecisionOutcome>{DecisionOutcome::none, DecisionOutcome::confirmed}));
  seen.clear();
  fx.frame(build);
  EXPECT_EQ(seen, (std::vector<DecisionOutcome>{DecisionOutcome::none, DecisionOutcome::none}));
}

TEST(UnsavedPromptInput, SaveShortcutEscapeAndBusy) {
  OverlayFixture fx;
  UnsavedChangesPrompt p;
  p.id = kit_id("unsaved");
  p.reason = UnsavedReason::switching_to;
  p.reason_text = "Verse";
  p.can_save = true;
  UnsavedChoice c = UnsavedChoice::none;
  const auto build = [&](Region& root) { c = decision_sheet_show(p, root); };
  fx.frame(build);
  fx.frame({press(Key::S, Modifiers::command_key())}, build);
  EXPECT_EQ(c, UnsavedChoice::save);
  fx.frame(build);
  fx.frame({press(Key::Escape)}, build);
  EXPECT_EQ(c, UnsavedChoice::keep_editing);

  p.busy = true;
  for (const InputEvent& e : std::vector<InputEvent>{press(Key::Escape), press(Key::Enter),
                                                      press(Key::S, Modifiers::command_key())}) {
    fx.frame({e}, build);
    EXPECT_EQ(c, UnsavedChoice::none);
  }
  fx.click({20, 20}, build);
  EXPECT_EQ(c, UnsavedChoice::none);
}

}  // namespace
}  // namespace orvix_kit::testing

/*
 * Runs the confirm dialog and the unsaved changes sheet through whole overlay frames and checks
 * the decision that comes back for keys and clicks. What must last between frames, such as the
 * typed text, the start of a shake and the sheet's rectangle, sits in the context's memory under
 * keys made from the dialog's id. The tests read it there to look inside a dialog or to find where
 * to click. A dialog needs at least one frame on screen before input is sent, and typing needs a
 * few more for focus to arrive.
 */
#include <gtest/gtest.h>

#include "orvix-kit/components/decision_dialog.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "overlay_fixture.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

// The token is eight characters with a capital first letter, so "abcd" already fails at its first
// character.
DecisionDialog typed_dialog() {
  DecisionDialog d;
  d.id = kit_id("confirm");
  d.kind = DecisionKind::delete_item;
  d.message = "This removes the voice.";
  d.typed_token = "Abcdefgh";
  return d;
}

// Bundles a fixture with the latest outcome. A new ConfirmRun has its own context, so text typed
// in one run can't leak into another.
struct ConfirmRun {
  OverlayFixture fx;
  DecisionOutcome last = DecisionOutcome::none;
  // Runs one frame and returns what the dialog reported. If the build runs in more than one pass,
  // the last pass sets the result.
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
  // Enter on a mismatch decides nothing. Its trace is the shake's start time in memory, which the
  // next check looks for.
  EXPECT_EQ(run.step(d, {press(Key::Enter), release(Key::Enter)}), DecisionOutcome::none);
  EXPECT_TRUE(run.fx.ctx.memory().load<double>(runtime::keys::shake_start(d.id)).has_value());
  // Clear (the editor sees a key go down once per frame it was up) and type the token exactly.
  run.settle(d);
  // Four Backspaces undo the four letters of "abcd". Press and release take a frame each, because
  // a key held down would not count as pressed again.
  for (int i = 0; i < 4; ++i) {
    run.step(d, {press(Key::Backspace)});
    run.step(d, {release(Key::Backspace)});
  }
  EXPECT_EQ(*run.fx.ctx.memory().load<std::string>(runtime::keys::confirm_typed(d.id)), "");
  run.step(d, {TextEvent{"Abcdefgh"}});
  EXPECT_EQ(run.step(d, {press(Key::Enter), release(Key::Enter)}), DecisionOutcome::confirmed);
  // Confirming drops the stored text as well, so the token is not still filled in when a dialog
  // with this id is shown again.
  EXPECT_FALSE(run.fx.ctx.memory().load<std::string>(runtime::keys::confirm_typed(d.id)).has_value());
}

TEST(ConfirmDialogInput, EnterCancelsAndDismissalCancels) {
  ConfirmRun run;
  DecisionDialog d;
  d.id = kit_id("plain");
  d.message = "Sure?";
  // Without a token, Enter would confirm. This flag turns it into a cancel.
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
    // Asking for a discard in pass 0 makes the frame run the build twice. The request is limited
    // to pass 0 so that the second pass can stand.
    if (root.ctx().pass_index() == 0) root.ctx().request_discard("measure a toast");
    seen.push_back(confirm_dialog_show(d, root));
  };
  fx.frame(build);
  seen.clear();
  fx.frame({press(Key::Enter)}, build);
  // Enter arrives in pass 0, whose result is thrown away. That pass therefore reports none and the
  // decision comes out of pass 1. The next frame must give none twice, or the caller would act on
  // it a second time.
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
  // The shortcut uses the platform's command modifier, so the test holds wherever command_key()
  // maps it.
  fx.frame({press(Key::S, Modifiers::command_key())}, build);
  EXPECT_EQ(c, UnsavedChoice::save);
  fx.frame(build);
  fx.frame({press(Key::Escape)}, build);
  EXPECT_EQ(c, UnsavedChoice::keep_editing);

  // While busy the sheet stays up and takes no decision: Escape, Enter and the save shortcut are
  // sent in a frame of their own, followed by a click, and the choice stays none.
  p.busy = true;
  for (const InputEvent& e :
       std::vector<InputEvent>{press(Key::Escape), press(Key::Enter), press(Key::S, Modifiers::command_key())}) {
    fx.frame({e}, build);
    EXPECT_EQ(c, UnsavedChoice::none);
  }
  fx.click({20, 20}, build);
  EXPECT_EQ(c, UnsavedChoice::none);
}

// A point on the rightmost footer button of a sheet, and on the footer's
// left end (where the checkbox or the discard button stands).
Vec2 footer_right(const Rect& sheet) {
  // The point is 34 in from the right edge and 30 up from the bottom: a sheet ending at (800, 500)
  // gives (766, 470). The 58 is the footer height, so a change of footer layout has to be carried
  // over here.
  return {sheet.max.x - 22.0f - 12.0f, sheet.max.y - 58.0f + 1.0f + 13.0f + 14.0f};
}
// Same height as on the right, 30 in from the left edge.
Vec2 footer_left(const Rect& sheet) { return {sheet.min.x + 22.0f + 8.0f, sheet.max.y - 58.0f + 1.0f + 13.0f + 14.0f}; }

TEST(UnsavedPromptInput, TheSaveButtonSavesAndABusyRowTakesNoClicks) {
  // The same click is made with busy off and on. The first case proves that the point really hits
  // the save button, without which the none of the second would mean little.
  for (bool busy : {false, true}) {
    OverlayFixture fx;
    UnsavedChangesPrompt p;
    p.id = kit_id("unsaved");
    p.reason = UnsavedReason::opening_file;
    p.document_name = "Verse.rkvoice";
    p.can_save = true;
    p.busy = busy;
    UnsavedChoice c = UnsavedChoice::none;
    Rect sheet;
    const auto build = [&](Region& root) {
      c = decision_sheet_show(p, root);
      // Read after the sheet is shown, because the dereference needs the record to be stored
      // already.
      sheet = root.ctx().memory().load<dialogs::surface::SurfaceAreaRecord>(kit_id(p.id, "dialog"))->rect;
    };
    // Thirty frames of 1/60 s are half a second. Clicking earlier could miss, as the sheet is
    // still sliding.
    for (int i = 0; i < 30; ++i) fx.frame(build);  // the entrance settles
    fx.click(footer_right(sheet), build);
    EXPECT_EQ(c, busy ? UnsavedChoice::none : UnsavedChoice::save);
  }
}

TEST(ConfirmDialogInput, TheDontAskAgainCheckboxFlipsItsValue) {
  OverlayFixture fx;
  DecisionDialog d;
  d.id = kit_id("plain");
  d.message = "Sure?";
  bool dont_ask = false;
  DecisionOutcome out = DecisionOutcome::none;
  Rect sheet;
  const auto build = [&](Region& root) {
    // The checkbox writes through this pointer, so the caller owns the value and it must outlive
    // the call.
    out = confirm_dialog_show(d, root, &dont_ask);
    sheet = root.ctx().memory().load<dialogs::surface::SurfaceAreaRecord>(kit_id(d.id, "dialog"))->rect;
  };
  for (int i = 0; i < 30; ++i) fx.frame(build);
  fx.click(footer_left(sheet), build);
  EXPECT_TRUE(dont_ask);
  // Ticking the box is not a decision, so the dialog stays open for the second click.
  EXPECT_EQ(out, DecisionOutcome::none);
  fx.click(footer_left(sheet), build);
  EXPECT_FALSE(dont_ask);
}

}  // namespace
}  // namespace orvix_kit::testing

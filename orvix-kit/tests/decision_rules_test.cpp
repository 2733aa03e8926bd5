/*
 * Checks the rules behind the dialogs as plain functions, without drawing: texts for a kind or
 * reason, the comparison of typed text with a token, and the decision drawn from one frame's
 * input. The decision functions take a struct of flags and keep nothing between calls, so the
 * tests change one flag at a time and ask again. The last test is the exception: it needs a real
 * context, because holding a decision over a discarded pass uses stored state.
 */
#include <gtest/gtest.h>

#include "kit_fixture.hpp"
#include "orvix-kit/components/decision_dialog_rules.hpp"
#include "orvix-kit/i18n/catalog.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

// The texts are pinned to English so that the literal strings below hold whatever the user's
// language.
const i18n::DialogTexts& en() { return i18n::dialog_texts(i18n::CatalogLanguage::kEn); }

TEST(DecisionKinds, DeleteDefaultsAndGenericRows) {
  const auto del = decision_kind_info(DecisionKind::delete_item, en());
  EXPECT_EQ(del.title, "Delete permanently?");
  EXPECT_EQ(del.confirm_label, "Delete");
  EXPECT_EQ(del.badge_icon, 81);
  // Whether the confirm button is a danger button follows from the tone, not from the kind
  // directly.
  EXPECT_TRUE(decision_confirm_is_danger(del.tone));
  const auto warn = decision_kind_info(DecisionKind::warning, en());
  EXPECT_EQ(warn.title, "Confirm");
  EXPECT_EQ(warn.tone, 3);
  EXPECT_FALSE(decision_confirm_is_danger(warn.tone));
  EXPECT_EQ(decision_kind_info(DecisionKind::replace, en()).detail_icon, 54);
}

TEST(TokenMatch, CaseSensitivePrefixCounterAndBar) {
  // The counter shows the matched prefix, while the bar follows the typed length. "abcd" matches
  // nothing because of its case, so it reads 0 / 8, yet its bar is 4 / 8 = 0.5. For "x" 1 / 8
  // would be 0.125, and the bar is raised to 0.14 so that it can be seen. Nothing typed gives 0
  // and no error.
  struct Case {
    const char* typed;
    const char* counter;
    ValidationTag validation;
    float bar;
    bool exact;
  } cases[] = {
      {"abcd", "0 / 8", ValidationTag::invalid, 0.5f, false},  {"Abcd", "4 / 8", ValidationTag::none, 0.5f, false},
      {"Abcdefgh", "8 / 8", ValidationTag::valid, 1.0f, true}, {"x", "0 / 8", ValidationTag::invalid, 0.14f, false},
      {"", "0 / 8", ValidationTag::none, 0.0f, false},
  };
  for (const Case& c : cases) {
    const TokenMatch m = token_match("Abcdefgh", c.typed);
    EXPECT_EQ(token_counter(m), c.counter) << c.typed;
    EXPECT_EQ(token_validation(m), c.validation) << c.typed;
    EXPECT_FLOAT_EQ(token_bar_target(m), c.bar) << c.typed;
    EXPECT_EQ(m.exact, c.exact) << c.typed;
  }
  // Characters, not bytes.
  EXPECT_EQ(token_counter(token_match("\u00e9t\u00e9", "\u00e9t")), "2 / 3");
  // An empty token: matched while empty, any character a mismatch.
  EXPECT_TRUE(token_match("", "").exact);
  // With a token of length zero there is no ratio to take; one stray character fills the bar.
  EXPECT_FLOAT_EQ(token_bar_target(token_match("", "a")), 1.0f);
}

TEST(ConfirmDecide, EnterButtonsAndDismissal) {
  // One frame struct is reused and changed step by step, so a check depends on the flags set above
  // it.
  ConfirmFrame f;
  f.has_token = true;
  f.enter = true;
  EXPECT_TRUE(confirm_decide(f).shake);  // unmatched: Enter shakes
  EXPECT_EQ(confirm_decide(f).outcome, DecisionOutcome::none);
  // enter_cancels wins over the shake: the token is still unmatched, but Enter now cancels.
  f.enter_cancels = true;
  EXPECT_EQ(confirm_decide(f).outcome, DecisionOutcome::cancelled);
  f.enter_cancels = false;
  f.exact = true;
  EXPECT_EQ(confirm_decide(f).outcome, DecisionOutcome::confirmed);
  ConfirmFrame plain;
  plain.enter = true;
  plain.enter_cancels = true;
  EXPECT_EQ(confirm_decide(plain).outcome, DecisionOutcome::cancelled);
  plain.enter = false;
  plain.button = DecisionOutcome::confirmed;
  EXPECT_EQ(confirm_decide(plain).outcome, DecisionOutcome::confirmed);
  // Dismissal needs no matching token, as backing out must be possible at any time.
  ConfirmFrame dismissed;
  dismissed.has_token = true;
  dismissed.dismissed = true;
  EXPECT_EQ(confirm_decide(dismissed).outcome, DecisionOutcome::cancelled);
  // The entry losing focus while Enter is held counts as Enter.
  ConfirmFrame lost;
  // No enter flag is set here. Lost focus and a held key together stand in for it, and without a
  // token that confirms.
  lost.entry_lost_focus = true;
  lost.enter_held = true;
  EXPECT_EQ(confirm_decide(lost).outcome, DecisionOutcome::confirmed);
  EXPECT_EQ(confirm_decide(ConfirmFrame{}).outcome, DecisionOutcome::none);
}

TEST(UnsavedPrompt, TextsAndDecisions) {
  UnsavedPromptTexts p;
  p.reason = UnsavedReason::switching_to;
  p.name = "Verse";
  p.can_save = true;
  const UnsavedTexts t = unsaved_texts(p, en());
  EXPECT_EQ(t.title, "Save changes before switching to \u201cVerse\u201d?");
  EXPECT_EQ(t.save_label, "Save & Continue");
  EXPECT_EQ(t.keep_label, "Keep Editing");
  p.reason = UnsavedReason::closing_product;
  EXPECT_EQ(unsaved_texts(p, en()).save_label, "Save & Close");
  // Save As overrides the label that the reason would give: the reason is still closing_product.
  p.save_as = true;
  EXPECT_EQ(unsaved_texts(p, en()).save_label, "Save As\u2026");
  p.can_save = false;
  // When saving is impossible the body comes from catalogue entry 30, so reordering the catalogue
  // breaks this check.
  EXPECT_EQ(unsaved_texts(p, en()).body, std::string(en()[30]));

  UnsavedFrame f;
  f.can_save = true;
  f.save_key = true;
  EXPECT_EQ(unsaved_decide(f), UnsavedChoice::save);
  f.save_key = false;
  f.dismissed = true;
  EXPECT_EQ(unsaved_decide(f), UnsavedChoice::keep_editing);
  // Busy silences both Enter and the dismissal that is still set from above. A button's choice
  // still passes, as the next step shows, so a busy row must not report clicks.
  f.busy = true;
  f.enter = true;
  EXPECT_EQ(unsaved_decide(f), UnsavedChoice::none);
  f.button = UnsavedChoice::discard;
  EXPECT_EQ(unsaved_decide(f), UnsavedChoice::discard);
  UnsavedFrame popup;
  popup.can_save = true;
  // An open popup takes Enter for itself, so the prompt must not save underneath it.
  popup.popup_open = true;
  popup.enter = true;
  EXPECT_EQ(unsaved_decide(popup), UnsavedChoice::none);
  // can_save is false by default, and Enter then falls back to the harmless choice.
  UnsavedFrame no_save;
  no_save.enter = true;
  EXPECT_EQ(unsaved_decide(no_save), UnsavedChoice::keep_editing);
}

TEST(DeferDecision, ADecisionInADiscardedPassComesBackOnceInTheNextPass) {
  KitFixture fx;
  const KitId key = kit_id("dialog-decision");
  std::vector<std::uint8_t> reported;
  fx.frame([&](Region& root) {
    KitContext& ctx = root.ctx();
    // Pass 0 hands in decision 1 and gets 0 back, as its result is discarded. Pass 1 hands in 0
    // and receives the held 1. The second frame gets 0, which shows that the held value was used
    // up.
    if (ctx.pass_index() == 0) ctx.request_discard("measure");
    reported.push_back(defer_decision(ctx, key, ctx.pass_index() == 0 ? 1 : 0));
  });
  fx.frame([&](Region& root) { reported.push_back(defer_decision(root.ctx(), key, 0)); });
  EXPECT_EQ(reported, (std::vector<std::uint8_t>{0, 1, 0}));
}

}  // namespace
}  // namespace orvix_kit::testing

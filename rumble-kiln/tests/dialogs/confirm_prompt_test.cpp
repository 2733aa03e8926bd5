/*
 * Checks the confirmation prompts at two levels. The text tests call prompt_texts directly and
 * compare the strings it returns for a pending prompt and a language. The drawn tests build a
 * PromptRun, which draws the same kind of prompt through draw_confirm_prompt, feed it keys or
 * clicks, and read the queued answer from h.actions. The prompt constants at the top serve both
 * levels, so a label checked as text is also the label by which a drawn button is found.
 */
#include "rumble-kiln/views/dialogs/confirm_prompt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rumble-kiln/tests/dialogs/dialog_run.hpp"

namespace rumble_kiln::views::dialogs {
namespace {

namespace rt = orvix_kit::runtime;
using application::PendingPrompt;
using orvix_kit::i18n::CatalogLanguage;
namespace prompt = application::prompt;
namespace action = application::action;

// PromptRun takes its prompt by value, so the drawn tests work on copies and these shared
// constants stay as they are.
const PendingPrompt kOverwrite = prompt::Overwrite{"Night Pick"};
const PendingPrompt kDelete = prompt::DeleteVoice{"Night Pick"};
const PendingPrompt kSwitch = prompt::SwitchVoice{{"Velvet Slap", false}};
// The flag selects the wording of the quit prompt: true leads to "Save and quit", false to "Save
// it first".
const PendingPrompt kQuitBank = prompt::QuitWithUnsaved{true};
const PendingPrompt kQuitFactory = prompt::QuitWithUnsaved{false};

TEST(PromptTexts, EachTwoChoicePromptInBothLanguages) {
  struct Case {
    PendingPrompt prompt;
    bool chinese;
    const char* title;
    const char* message;
    const char* confirm;
    const char* cancel;
    // The two language rows of one prompt expect the same number, so the language must not
    // influence it.
    std::uint8_t kind;
  };
  const std::vector<Case> cases = {
      {kOverwrite, false, "Replace this voice?", "“Night Pick” is already in your bank. Saving replaces it.", "Replace",
       "Keep it", 6},
      {kOverwrite, true, "覆盖已有音色？", "音色库中已存在“Night Pick”。继续保存将覆盖它。", "覆盖", "取消", 6},
      {kDelete, false, "Delete this voice?", "“Night Pick” will be removed from your bank. This cannot be undone.",
       "Delete", "Keep it", 5},
      {kDelete, true, "删除音色？", "将从音色库永久删除“Night Pick”，此操作无法撤销。", "删除", "取消", 5},
      {kSwitch, false, "Discard these edits?",
       "“Velvet Slap” replaces the rack you are editing. Those edits are not saved, and loading is not undoable.",
       "Load it", "Keep it", 3},
      {kSwitch, true, "放弃修改并切换音色？", "加载“Velvet Slap”将替换当前未保存的修改，且无法撤销。", "继续加载",
       "取消", 3},
  };
  for (const Case& c : cases) {
    const auto t = prompt_texts(c.prompt, c.chinese);
    // Stops here when there are no texts, because the lines below dereference the optional.
    ASSERT_TRUE(t.has_value()) << c.title;
    EXPECT_FALSE(t->three_choice);
    EXPECT_EQ(t->title, c.title);
    EXPECT_EQ(t->message, c.message);
    EXPECT_EQ(t->confirm_label, c.confirm);
    EXPECT_EQ(t->cancel_label, c.cancel);
    EXPECT_EQ(t->kind, c.kind) << c.title;
  }
  // A default PendingPrompt holds no question, and that is reported as an empty optional, not as
  // blank texts.
  EXPECT_FALSE(prompt_texts(PendingPrompt{}, false).has_value());
}

TEST(PromptTexts, TheQuitSheetForABankVoiceAndForAFactoryVoice) {
  const auto bank = prompt_texts(kQuitBank, false);
  const auto factory = prompt_texts(kQuitFactory, false);
  ASSERT_TRUE(bank && factory);
  EXPECT_TRUE(bank->three_choice);
  EXPECT_EQ(bank->title, "Quit with unsaved changes?");
  // The two quit variants share title, discard and cancel labels; the message and the confirm
  // label are what differ.
  EXPECT_EQ(factory->title, bank->title);
  EXPECT_EQ(bank->message, "This voice has edits that are not saved yet. Quitting now loses them.");
  EXPECT_EQ(factory->message,
            "This voice cannot be saved under its own name. Save it in your bank first, or quit and lose the edits.");
  EXPECT_EQ(bank->confirm_label, "Save and quit");
  EXPECT_EQ(factory->confirm_label, "Save it first");
  // Pointers into the two optionals let one loop check both without copying the texts.
  for (const auto* t : {&*bank, &*factory}) {
    EXPECT_EQ(t->discard_label, "Quit without saving");
    EXPECT_EQ(t->cancel_label, "Keep editing");
  }
  const auto zh_bank = prompt_texts(kQuitBank, true);
  const auto zh_factory = prompt_texts(kQuitFactory, true);
  EXPECT_EQ(zh_bank->title, "保存更改并退出？");
  EXPECT_EQ(zh_bank->message, "当前音色有未保存的修改，直接退出将丢失这些更改。");
  EXPECT_EQ(zh_factory->message, "原厂音色无法直接覆盖保存。请先另存为自定义音色，或直接退出放弃修改。");
  EXPECT_EQ(zh_bank->confirm_label, "保存并退出");
  EXPECT_EQ(zh_factory->confirm_label, "先另存为");
  EXPECT_EQ(zh_bank->discard_label, "不保存直接退出");
  EXPECT_EQ(zh_bank->cancel_label, "继续编辑");
}

// Braces in a voice name must not be read as placeholders when the message is put together: "{}
// {x}" has to appear unchanged between the quotation marks.
TEST(PromptTexts, ANameWithBracesIsCopiedAsItIs) {
  EXPECT_EQ(prompt_texts(prompt::DeleteVoice{"{} {x}"}, false)->message,
            "“{} {x}” will be removed from your bank. This cannot be undone.");
}

// The prompt drawn on the kit's headless context, the entrance settled.
struct PromptRun : dialog_test::DialogRun {
  // Initialised after the DialogRun base, yet read by the draw lambda given to that base, so no
  // frame may be drawn until this member exists.
  PendingPrompt prompt;
  // Passing 0 settle frames stops the base constructor from calling the lambda before prompt is
  // initialised. The lambda captures this, so a PromptRun has to stay where it was constructed.
  explicit PromptRun(PendingPrompt p, CatalogLanguage language = CatalogLanguage::kEn)
      : DialogRun([this](rt::Region& root) { draw_confirm_prompt(root, prompt, h.actions); }, language, 0),
        prompt(std::move(p)) {
    // No scripted events and 30 idle frames: the settling that the base was told to skip.
    run({}, 30);
    // Tests count exact numbers of actions, so anything queued during the entrance is dropped.
    h.actions.clear();
  }
};

TEST(ConfirmPrompt, NoPendingPromptDrawsAndQueuesNothing) {
  PromptRun run(PendingPrompt{});
  run.key(rt::Key::Enter);
  EXPECT_TRUE(run.h.actions.empty());
  // "Keep it" is the cancel label of the two-choice prompts, so its absence shows that no such
  // prompt was drawn.
  EXPECT_FALSE(run.h.node("Keep it"));
}

TEST(ConfirmPrompt, TheLanguageChoosesTheTexts) {
  struct Case {
    CatalogLanguage language;
    const char* confirm;
  };
  // Both Chinese catalogs lead to the same Chinese texts, while Japanese, which has none of its
  // own here, gets the English ones.
  for (const Case& c : {Case{CatalogLanguage::kZhHant, "覆盖"}, Case{CatalogLanguage::kZhCn, "覆盖"},
                        Case{CatalogLanguage::kJa, "Replace"}, Case{CatalogLanguage::kEn, "Replace"}}) {
    PromptRun run(kOverwrite, c.language);
    EXPECT_TRUE(run.h.node(c.confirm)) << c.confirm;
    EXPECT_TRUE(run.h.actions.empty());
  }
}

// Enter with no button focused must take the harmless answer, so a stray key press cannot replace,
// delete or discard anything.
TEST(ConfirmPrompt, EnterWithoutAFocusedButtonKeepsTheVoice) {
  for (const PendingPrompt& p : {kOverwrite, kDelete, kSwitch}) {
    PromptRun run(p);
    run.key(rt::Key::Enter);
    // run() gathers the actions of the press, the release and the idle frames, so a size of one
    // also shows that the release adds no second answer.
    ASSERT_EQ(run.h.actions.size(), 1u);
    EXPECT_TRUE(run.h.has_action(action::CancelPrompt{}));
    EXPECT_FALSE(run.h.has_action(action::ConfirmPrompt{}));
  }
}

TEST(ConfirmPrompt, EveryAnswerQueuesItsAction) {
  struct Case {
    PendingPrompt prompt;
    std::string choice;  // a button's label, or "Escape"
    application::Action expected;
  };
  const std::vector<Case> cases = {
      {kOverwrite, "Replace", action::ConfirmPrompt{}},
      {kOverwrite, "Keep it", action::CancelPrompt{}},
      {kDelete, "Delete", action::ConfirmPrompt{}},
      {kDelete, "Escape", action::CancelPrompt{}},
      {kSwitch, "Load it", action::ConfirmPrompt{}},
      {kSwitch, "Keep it", action::CancelPrompt{}},
      {kQuitBank, "Save and quit", action::ConfirmPrompt{}},
      {kQuitFactory, "Save it first", action::ConfirmPrompt{}},
      {kQuitBank, "Quit without saving", action::DiscardAndQuit{}},
      {kQuitFactory, "Keep editing", action::CancelPrompt{}},
  };
  for (const Case& c : cases) {
    // A fresh run for each case, so no answer or closing state carries over from the case before.
    PromptRun run(c.prompt);
    if (c.choice == "Escape") {
      run.key(rt::Key::Escape);
    } else {
      ASSERT_TRUE(run.click(c.choice)) << c.choice;
    }
    // Must hold before actions[0] is read; an empty queue would make that access invalid.
    ASSERT_EQ(run.h.actions.size(), 1u) << c.choice;
    EXPECT_TRUE(application::actions_equal(run.h.actions[0], c.expected)) << c.choice;
  }
}

}  // namespace
}  // namespace rumble_kiln::views::dialogs

// The voice prompts as drawn: every prompt's buttons in Traditional Chinese
// (the Simplified texts) and German (English), and the answers the prompt
// table leaves to the kit's other dismissals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rumble-kiln/tests/dialogs/dialog_run.hpp"
#include "rumble-kiln/views/dialogs/confirm_prompt.hpp"

namespace rumble_kiln::views::dialogs {
namespace {

namespace rt = orvix_kit::runtime;
namespace prompt = application::prompt;
namespace action = application::action;
using application::PendingPrompt;
using orvix_kit::i18n::CatalogLanguage;

// Draws one pending prompt by itself and leaves it settled, with an empty action queue, ready for
// one answer.
struct Drawn : dialog_test::DialogRun {
  PendingPrompt pending;
  // The base constructor must not draw: its lambda reads pending, which is initialised only after
  // the base. Hence the 0 here and the 30 idle frames in the body.
  explicit Drawn(PendingPrompt p, CatalogLanguage language = CatalogLanguage::kEn)
      : DialogRun([this](rt::Region& root) { draw_confirm_prompt(root, pending, h.actions); }, language, 0),
        pending(std::move(p)) {
    run({}, 30);
    h.actions.clear();
  }
};

TEST(DrawnPrompts, EveryPromptsButtonsInTheInterfaceLanguage) {
  struct Case {
    PendingPrompt prompt;
    CatalogLanguage language;
    // The labels that must all be present; two for the two-choice prompts, three for the quit
    // prompts.
    std::vector<std::string> buttons;
  };
  // German stands for a language without prompt texts of its own: its rows expect the English
  // labels, for one two-choice prompt and one quit prompt.
  const std::vector<Case> cases = {
      {prompt::Overwrite{"Night Pick"}, CatalogLanguage::kZhHant, {"覆盖", "取消"}},
      {prompt::DeleteVoice{"Night Pick"}, CatalogLanguage::kZhHant, {"删除", "取消"}},
      {prompt::SwitchVoice{{"Velvet Slap", false}}, CatalogLanguage::kZhHant, {"继续加载", "取消"}},
      {prompt::QuitWithUnsaved{true}, CatalogLanguage::kZhHant, {"保存并退出", "不保存直接退出", "继续编辑"}},
      {prompt::QuitWithUnsaved{false}, CatalogLanguage::kZhHant, {"先另存为", "不保存直接退出", "继续编辑"}},
      {prompt::DeleteVoice{"Night Pick"}, CatalogLanguage::kDe, {"Delete", "Keep it"}},
      {prompt::QuitWithUnsaved{false}, CatalogLanguage::kDe, {"Save it first", "Quit without saving", "Keep editing"}},
  };
  for (const Case& c : cases) {
    Drawn d(c.prompt, c.language);
    for (const std::string& label : c.buttons) EXPECT_TRUE(d.h.node(label)) << label;
    // Drawing a prompt must not answer it.
    EXPECT_TRUE(d.h.actions.empty());
  }
}

// Whatever the prompt, Escape and the cancel button both have to queue CancelPrompt; for the quit
// prompt this means that Escape keeps editing and does not discard.
TEST(DrawnPrompts, TheRemainingDismissalsKeepTheVoice) {
  struct Case {
    PendingPrompt prompt;
    std::string choice;  // a button's label, or "Escape"
  };
  const std::vector<Case> cases = {
      {prompt::Overwrite{"Night Pick"}, "Escape"},     {prompt::Overwrite{"Night Pick"}, "Keep it"},
      {prompt::DeleteVoice{"Night Pick"}, "Keep it"},  {prompt::SwitchVoice{{"Velvet Slap", false}}, "Escape"},
      {prompt::QuitWithUnsaved{true}, "Keep editing"}, {prompt::QuitWithUnsaved{true}, "Escape"},
  };
  for (const Case& c : cases) {
    Drawn d(c.prompt);
    if (c.choice == "Escape") {
      d.key(rt::Key::Escape);
    } else {
      // A label that was not drawn makes click return false, which ends the test here and not at
      // the later count.
      ASSERT_TRUE(d.click(c.choice)) << c.choice;
    }
    // Exactly one answer, counted over the press, the release and the idle frames after them.
    ASSERT_EQ(d.h.actions.size(), 1u) << c.choice;
    EXPECT_TRUE(application::actions_equal(d.h.actions[0], action::CancelPrompt{})) << c.choice;
  }
}

}  // namespace
}  // namespace rumble_kiln::views::dialogs

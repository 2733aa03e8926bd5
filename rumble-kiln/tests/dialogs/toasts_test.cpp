// The audio toasts in the whole window: what an audio error shows with the
// settings window open and closed, and what their buttons ask for.
#include <gtest/gtest.h>

#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rumble_kiln::views::shell {
namespace {

namespace rt = orvix_kit::runtime;
namespace action = application::action;
using shell_test::ShellHarness;

// The window with the settings flag following SetSettingsOpen, as the
// dispatcher sets it.
struct ToastRun {
  ShellHarness h;
  application::ActionQueue seen;
  ToastRun() {
    h.accessibility = true;
    h.vm.audio_error_text = "could not open the output device: Device or resource busy";
    settle();
  }
  void frame(std::vector<rt::InputEvent> events = {}) {
    h.frame(std::move(events));
    for (const application::Action& a : h.actions) {
      seen.push_back(a);
      if (const auto* s = std::get_if<action::SetSettingsOpen>(&a)) h.ui.settings_open = s->open;
    }
  }
  void settle() {
    for (int i = 0; i < 5; ++i) frame();
  }
  bool click(std::string_view label) {
    const auto n = h.node(label);
    if (!n) return false;
    const rt::Vec2 p = n->rect.centre();
    frame({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
    frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
    return true;
  }
  bool shows(std::string_view label) const { return h.node(label).has_value(); }
};

TEST(AudioToasts, AnEmptyOrMissingErrorShowsNone) {
  for (const std::optional<std::string>& error : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ToastRun run;
    run.h.vm.audio_error_text = error;
    run.settle();
    EXPECT_FALSE(run.shows("Restart audio"));
    EXPECT_FALSE(run.shows("Open settings"));
  }
}

TEST(AudioToasts, OpenSettingsOpensThemAndLeavesOnlyTheAlert) {
  ToastRun run;
  ASSERT_TRUE(run.shows("Restart audio"));
  ASSERT_TRUE(run.click("Open settings"));
  ASSERT_EQ(run.seen.size(), 1u);
  EXPECT_TRUE(application::actions_equal(run.seen[0], action::SetSettingsOpen{true}));
  run.settle();
  EXPECT_TRUE(run.h.ui.settings_open);
  EXPECT_TRUE(run.shows("Restart audio"));
  EXPECT_FALSE(run.shows("Open settings"));
  // Closing the settings window brings the second toast back in that frame.
  run.h.ui.settings_open = false;
  run.frame();
  EXPECT_TRUE(run.shows("Open settings"));
}

TEST(AudioToasts, RestartQueuesOnceAndADismissedAlertComesBack) {
  ToastRun run;
  ASSERT_TRUE(run.click("Restart audio"));
  ASSERT_EQ(run.seen.size(), 1u);
  EXPECT_TRUE(application::actions_equal(run.seen[0], action::RestartAudio{}));
  run.seen.clear();
  // Both toasts carry a dismiss button; a dismissal queues nothing, and the
  // toast is back while the error lasts.
  std::size_t dismiss_buttons = 0;
  std::optional<rt::Rect> first;
  for (const rt::A11yNode& n : run.h.ctx.accessibility_nodes()) {
    if (n.label == "Dismiss") {
      ++dismiss_buttons;
      if (!first) first = n.rect;
    }
  }
  EXPECT_EQ(dismiss_buttons, 2u);
  ASSERT_TRUE(first);
  const rt::Vec2 p = first->centre();
  run.frame({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
  run.frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
  run.frame();
  EXPECT_TRUE(run.seen.empty());
  EXPECT_TRUE(run.shows("Restart audio"));
  EXPECT_TRUE(run.shows("Open settings"));
}

TEST(AudioToasts, ChineseTexts) {
  ToastRun run;
  run.h.set_language(orvix_kit::i18n::CatalogLanguage::kZhHant);
  run.settle();
  EXPECT_TRUE(run.shows("重启音频"));
  EXPECT_TRUE(run.shows("打开设置"));
}

}  // namespace
}  // namespace rumble_kiln::views::shell

/*
 * Drives an App through whole kit frames, with a function from the test in place of the shell, and
 * checks what each frame leaves behind: view state, applied actions, repaint requests, close
 * counters and titles. Actions run at the end of a frame, so a test that looks for their effect on
 * the title or the view model needs one more frame. The language test instead builds two kit
 * contexts in turn over one memory file.
 */
#include <gtest/gtest.h>

#include "orvix-kit/tests/kit_fixture.hpp"
#include "rumble-kiln/application/frame/frame.hpp"
#include "rumble-kiln/state/tests/app_test_support.hpp"

namespace rumble_kiln::application {
namespace {

using orvix_kit::testing::KitFixture;

struct Frames : ::testing::Test {
  state::test::DataHome home;
  state::ManualClock clock;
  KitFixture kit;
  std::shared_ptr<std::atomic<int>> repaints = state::test::repaint_counter();
  // Declared last because it uses the clock, the kit and the counter, and is therefore destroyed
  // before them. The reader finds no variable, so the locale variables of the test machine play no
  // part.
  std::unique_ptr<App> app = app_new(kit.ctx, state::test::quiet_env(clock, repaints),
                                     [](std::string_view) { return std::optional<std::string>(); });

  void frame(const DrawShellFn& view) {
    FrameHooks hooks;
    hooks.draw_shell = view;
    kit.frame([&](Region& root) { app_frame(*app, root, hooks); });
  }
  void frame() { frame({}); }
};

// The first pass asks to be discarded, so the view runs twice in one frame and both passes add to
// one queue. Two toggles would cancel each other out, which is why the bypass flag shows whether
// the repeat was dropped.
TEST_F(Frames, a_discarded_pass_and_the_final_pass_apply_once_after_the_final_pass) {
  std::vector<bool> app_ui_tuner_seen;
  int passes = 0;
  frame([&](Region& root, const ShellViewModel&, UiState& ui) {
    ++passes;
    app_ui_tuner_seen.push_back(app->ui.tuner_open);
    if (root.ctx().pass_index() == 0) {
      ui.side_panel_tab = 1;  // view state carries into the next pass
      root.ctx().request_discard("measure");
      return ActionQueue{action::SetTunerOpen{true}, action::ToggleBypass{}, action::End{}, action::SetAboutOpen{true}};
    }
    EXPECT_EQ(ui.side_panel_tab, 1);
    return ActionQueue{action::ToggleBypass{}, action::SelectModule{4}};
  });
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(app_ui_tuner_seen, (std::vector<bool>{false, false}));
  EXPECT_TRUE(app->ui.tuner_open);
  EXPECT_TRUE(app->bypass) << "queued by both passes, applied once";
  EXPECT_FALSE(app->ui.about_open) << "after the end marker";
  // The end marker cuts off only the rest of its own pass's list: SetAboutOpen after it is lost,
  // while SelectModule from the second pass still runs.
  EXPECT_EQ(app->ui.selected_module, 4);
  EXPECT_EQ(app->ui.side_panel_tab, 1);
  EXPECT_GE(repaints->load(), 1);
}

TEST_F(Frames, a_frame_without_actions_asks_for_no_repaint) {
  frame();
  // Counted after a first frame, so repaints asked for during start-up do not matter.
  const int before = repaints->load();
  frame();
  frame([](Region&, const ShellViewModel&, UiState&) { return ActionQueue{action::End{}}; });
  EXPECT_EQ(repaints->load(), before);
  // One action left in the queue is enough for a repaint; app_update looks at the queue, not at
  // what the action changed.
  frame([](Region&, const ShellViewModel&, UiState&) { return ActionQueue{action::SetSettingsOpen{false}}; });
  EXPECT_EQ(repaints->load(), before + 1);
}

TEST_F(Frames, a_close_with_unsaved_edits_opens_the_prompt_once_and_stays_open) {
  // The level now differs from the baseline, which makes the editor count as unsaved and the close
  // be refused.
  frame([](Region&, const ShellViewModel&, UiState&) { return ActionQueue{action::SetMasterLevel{-5.0f}}; });
  kit.window.close_requested = true;
  frame();
  EXPECT_EQ(app->window.cancel_close, 1);
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt(prompt::QuitWithUnsaved{false}));
  // The request still stands, so the close is cancelled a second time, but the prompt stays as it
  // was.
  frame();
  EXPECT_EQ(app->window.cancel_close, 2);
  EXPECT_EQ(app->ui.pending_prompt, PendingPrompt(prompt::QuitWithUnsaved{false}));
  EXPECT_EQ(app->window.close, 0);
  kit.window.close_requested = false;
  frame([](Region&, const ShellViewModel&, UiState&) { return ActionQueue{action::DiscardAndQuit{}}; });
  EXPECT_EQ(app->window.close, 1);
}

TEST_F(Frames, titles_are_sent_as_bytes_and_only_on_change) {
  frame();
  frame();
  // The title was already compared at the start of this frame, so the mark for the edit is sent by
  // the next one. Four frames give two titles.
  frame([](Region&, const ShellViewModel&, UiState&) { return ActionQueue{action::SetMasterLevel{-5.0f}}; });
  frame();
  EXPECT_EQ(app->window.titles, (std::vector<std::string>{"Studio DI \xE2\x80\x94 Rumble Kiln",
                                                          "\xE2\x80\xA2 Studio DI \xE2\x80\x94 Rumble Kiln"}));
  EXPECT_EQ(window_title("Bass", true), "\xE2\x80\xA2 Bass \xE2\x80\x94 Rumble Kiln");
  // Without a voice name the unsaved mark is dropped too.
  EXPECT_EQ(window_title("", true), "Rumble Kiln");
}

TEST_F(Frames, the_view_model_follows_the_editor) {
  ShellViewModel seen;
  frame([&](Region&, const ShellViewModel& vm, UiState&) {
    seen = vm;
    return ActionQueue{action::SetMasterLevel{-5.0f}};
  });
  EXPECT_FALSE(seen.can_undo);
  frame([&](Region&, const ShellViewModel& vm, UiState&) {
    seen = vm;
    return ActionQueue{};
  });
  EXPECT_TRUE(seen.can_undo);
  EXPECT_TRUE(seen.modified);
  EXPECT_EQ(seen.voice_name, "Studio DI");
  EXPECT_EQ(seen.voice_listing.size(), 32u);
  EXPECT_FALSE(seen.audio_running);
  EXPECT_EQ(seen.status_text, "Audio is not running. Choose a device, or try to open it again.");
}

TEST(AppLanguage, a_language_chosen_in_an_earlier_run_survives_app_new) {
  state::test::DataHome home;
  state::ManualClock clock;
  const auto file = home.root() / "kit-memory.json";
  {
    orvix_kit::runtime::KitContextOptions options;
    options.memory_file = file;
    KitFixture kit(options);
    KitLanguageMemory memory(kit.ctx);
    orvix_kit::i18n::language_selection_set(memory, orvix_kit::i18n::CatalogLanguage::kZhHant);
    // The choice has to be in the file before this kit goes away, since the second kit knows it
    // only from there.
    ASSERT_TRUE(kit.ctx.flush_persisted());
  }
  orvix_kit::runtime::KitContextOptions options;
  options.memory_file = file;
  KitFixture kit(options);
  auto app = app_new(kit.ctx, state::test::quiet_env(clock), [](std::string_view name) -> std::optional<std::string> {
    // A German locale cannot lead to Chinese, so the final check passes only if the stored choice
    // outlives the memory clear in app_new and wins over the environment.
    if (name == "LANG") return std::string("de_DE.UTF-8");
    return std::nullopt;
  });
  EXPECT_TRUE(ui_language_is_chinese(kit.ctx));
}

}  // namespace
}  // namespace rumble_kiln::application

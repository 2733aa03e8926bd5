/*
 * Checks how a frame is built in passes: when the build callback asks for a discard it runs again
 * within the same frame, and input, memory and queued commands must come out right after both
 * runs. Repaint and cursor requests made during the build are read back from the FrameResult. The
 * last test runs two contexts on two threads at once and checks that neither loses clicks or
 * passes.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <thread>

#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "kit_fixture.hpp"

namespace orvix_kit::testing {
namespace {

TEST(FramePasses, a_discard_reruns_the_frame_once_without_its_events) {
  KitFixture kit;
  const KitId decision = kit_id("dialog-decision");
  // Both arrays are indexed by the pass number, so they have room for exactly two passes.
  bool pressed[2] = {false, false};
  bool imgui_clicked[2] = {false, false};
  bool read_in_second = false;
  int presents = 0;
  int presented_pass = -1;
  const std::uint64_t before = ctx_pass_number(kit.ctx);
  const FrameResult r = kit.frame(
      {PointerMovedEvent{{20, 20}}, pointer_press({20, 20}), press(Key::Enter)},
      [&](Region&) {
        const int p = kit.ctx.pass_index();
        imgui_clicked[p] = ImGui::IsMouseClicked(0);
        // The first pass consumes Enter and acts on it. The second gets no events and has to rely
        // on what the first left in memory; if the key came through again, the text would be
        // queued twice.
        if (consume_enter_key(kit.ctx)) {
          pressed[p] = true;
          kit.ctx.memory().store(decision, true);
          kit.ctx.copy_text("copied");
        }
        if (p == 1) {
          read_in_second = kit.ctx.memory().load_or(decision, false);
          // Input state survives the re-run: pointer, held button, clock.
          EXPECT_EQ(input_pointer_hover_pos(kit.ctx), (Vec2{20, 20}));
          EXPECT_TRUE(input_pointer_button_down(kit.ctx, PointerButton::primary));
          EXPECT_DOUBLE_EQ(input_time_now(kit.ctx), kit.time_s);
        }
        kit.ctx.request_discard("measure the dialog");  // the second request is ignored
        EXPECT_EQ(kit.ctx.will_discard(), p == 0);
      },
      [&](const ImDrawData&) {
        // Presenting happens once, after the second pass, so the drawing of the discarded pass is
        // not shown.
        ++presents;
        presented_pass = kit.ctx.pass_index();
      });
  EXPECT_EQ(r.passes, 2);
  EXPECT_TRUE(pressed[0]);
  EXPECT_FALSE(pressed[1]);
  EXPECT_TRUE(imgui_clicked[0]);
  EXPECT_FALSE(imgui_clicked[1]);
  EXPECT_TRUE(read_in_second);
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(presented_pass, 1);
  EXPECT_EQ(ctx_pass_number(kit.ctx), before + 2);
  const auto commands = kit.ctx.take_output_commands();
  // The command queued in the discarded pass survives it, once. Taking the commands also empties
  // the queue, as the second take shows.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<CopyTextCommand>(commands[0]).text, "copied");
  EXPECT_TRUE(kit.ctx.take_output_commands().empty());
}

TEST(FramePasses, repaint_requests_and_cursor) {
  KitFixture kit;
  const auto themed = [&](Region& root) { theme::apply_appearance_theme(0x02020001, root); };
  kit.frame(themed);
  // The first frame installs the theme, so only this second one is judged as settled.
  const FrameResult idle = kit.frame(themed);
  EXPECT_FALSE(idle.repaint_after_s);  // a settled scene lets the loop sleep
  EXPECT_EQ(idle.cursor, CursorIcon::arrow);
  const FrameResult later = kit.frame([&](Region&) {
    // The shorter delay wins over the longer one asked for before it. A plain request_repaint,
    // further down, counts as a delay of 0.
    kit.ctx.request_repaint_after(0.5);
    kit.ctx.request_repaint_after(0.2);
    kit.ctx.set_cursor_icon(CursorIcon::grabbing);
  });
  EXPECT_EQ(later.repaint_after_s, 0.2);
  EXPECT_EQ(later.cursor, CursorIcon::grabbing);
  EXPECT_EQ(kit.frame([&](Region&) { kit.ctx.request_repaint(); }).repaint_after_s, 0.0);
  EXPECT_EQ(kit.frame(themed).passes, 1);
}

TEST(KitFrameLockThreads, two_contexts_on_two_threads) {
  constexpr int kFrames = 1000;
  const auto run = [](std::uint32_t appearance, int* clicks) {
    // The fixture is created inside the thread function, so each thread works on a context of its
    // own, with its own theme.
    KitFixture kit;
    for (int i = 0; i < kFrames; ++i) {
      std::vector<InputEvent> events;
      events.push_back(i % 2 == 0 ? InputEvent{pointer_press({20, 20})} : InputEvent{pointer_release({20, 20})});
      kit.frame(std::move(events), [&](Region& root) {
        theme::apply_appearance_theme(appearance, root);
        ImGui::SetCursorScreenPos(ImVec2(10, 10));
        if (ImGui::Button("press me", ImVec2(40, 40))) ++*clicks;
        kit.ctx.memory().update<std::uint64_t>(kit_id("frames"), [](std::uint64_t& n) { ++n; });
        // The frames run twice are 0, 100, 200 and so on, all even and so press frames. Clicks
        // land on the odd release frames, which run once.
        if (i % 100 == 0) kit.ctx.request_discard("measure");
      });
    }
    // The counter in memory goes up once per pass: 1000 frames and 10 re-runs give 1010.
    EXPECT_EQ(kit.ctx.memory().load<std::uint64_t>(kit_id("frames")), std::uint64_t{kFrames + kFrames / 100});
  };
  int clicks_a = 0, clicks_b = 0;
  std::thread a(run, 0x00020001u, &clicks_a);
  std::thread b(run, 0x01010001u, &clicks_b);
  // The click counts are plain ints written by the threads, so they may be read only after both
  // joins.
  a.join();
  b.join();
  // Every press-release pair clicks, except the first (the window appears
  // under the pointer only in that frame).
  EXPECT_EQ(clicks_a, kFrames / 2 - 1);
  EXPECT_EQ(clicks_b, kFrames / 2 - 1);
}

}  // namespace
}  // namespace orvix_kit::testing

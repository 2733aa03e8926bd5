#include <gtest/gtest.h>

#include "orvix-kit/components/copy_feedback.hpp"
#include "orvix-kit/components/modal_dialog.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/components/popover.hpp"
#include "orvix-kit/components/toast_stack.hpp"
#include "orvix-kit/components/window_chrome.hpp"
#include "overlay_fixture.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

template <class T>
int count_commands(KitContext& ctx, T want) {
  int n = 0;
  for (const OutputCommand& c : ctx.take_output_commands()) {
    if (const auto* v = std::get_if<T>(&c); v != nullptr && *v == want) ++n;
  }
  return n;
}

int count_copies(KitContext& ctx, std::string_view text) {
  int n = 0;
  for (const OutputCommand& c : ctx.take_output_commands()) {
    if (const auto* v = std::get_if<CopyTextCommand>(&c); v != nullptr && v->text == text) ++n;
  }
  return n;
}

TEST(ToastStackInput, ClosingTheSecondOfThreeReportsItsIndex) {
  OverlayFixture fx;
  ToastStack stack;
  stack.id = kit_id("toasts");
  stack.close_label = "Close";
  stack.anchor = 1;
  const ToastItem items[3] = {{"one", std::nullopt, "First", kit_id("t1"), 0, true},
                              {"two", std::nullopt, "Second", kit_id("t2"), 2, true},
                              {"three", std::nullopt, "Third", kit_id("t3"), 4, false}};
  std::vector<ToastEvent> events;
  const auto build = [&](Region& root) { events = toast_stack_show(stack, root, items); };
  const auto r = fx.frame(build);
  EXPECT_EQ(r.passes, 2);  // measured before it is shown
  fx.frame(build);
  // The second card's close button: 10 points in from the right, 9 below its top.
  float title_h = 0.0f;
  fx.frame([&](Region& root) {
    build(root);
    title_h = overlay_text_size(root.ctx(), "First", 12.5f).y;
  });
  const float card1_h = std::max(title_h + 3.0f + title_h, 26.0f) + 22.0f;
  const Rect area = toast_stack_rect(stack, Rect{{0, 0}, {1180, 760}}, 0.0f);
  const Vec2 close{area.max.x - 24.0f, area.min.y + card1_h + 8.0f + 23.0f};
  fx.click(close, build);
  EXPECT_EQ(events, (std::vector<ToastEvent>{{1, 1}}));
  fx.frame([&](Region& root) { EXPECT_TRUE(toast_stack_show(stack, root, {}).empty()); });
}

TEST(CopyButtonInput, OneClickPushesExactlyOneCopyCommand) {
  OverlayFixture fx;
  const Rect button{{100, 100}, {200, 128}};
  bool copied = false;
  const auto build = [&](Region& root) {
    Region place = root.child("copy", button);
    copied = copy_button_with_feedback(place, kit_id("copy-info"), i18n::dialog_texts(i18n::CatalogLanguage::kEn),
                                       "Copy Info", "Demo v1.2.3");
  };
  fx.frame(build);
  fx.click({150, 110}, build);
  EXPECT_TRUE(copied);
  EXPECT_EQ(count_copies(fx.ctx, "Demo v1.2.3"), 1);
  fx.frame(build);
  EXPECT_FALSE(copied);
  EXPECT_EQ(count_copies(fx.ctx, "Demo v1.2.3"), 0);
}

TEST(WindowControlsInput, OneClickOneMinimizeAndNoResizeInTheStrip) {
  OverlayFixture fx;
  const Vec2 strip_at{1180.0f - 55.0f - 6.0f, 6.0f};
  bool close = false;
  const auto build = [&](Region& root) {
    Region strip = root.child("controls", Rect{strip_at, {strip_at.x + 55.0f, strip_at.y + 26.0f}});
    close = window_controls_show(strip, style_metrics_read(root.ctx()), false, runtime::viewport_is_focused(root.ctx()),
                                 {"Close", "Minimize", "Maximize", "Restore"});
    root_window_resize_edges(root.ctx());
  };
  fx.frame(build);
  fx.click({strip_at.x + 6.5f, strip_at.y + 13.0f}, build);
  EXPECT_EQ(count_commands(fx.ctx, WindowCommand::minimize), 1);
  fx.frame(build);
  EXPECT_EQ(count_commands(fx.ctx, WindowCommand::minimize), 0);
  // The close button near the top-right corner: close, and no resize.
  fx.click({strip_at.x + 48.5f, strip_at.y + 3.0f}, build);
  EXPECT_TRUE(close);
  EXPECT_EQ(count_commands(fx.ctx, WindowCommand::begin_resize_north_east), 0);
  // Corners and edges of the window.
  fx.click({3, 3}, build);
  EXPECT_EQ(count_commands(fx.ctx, WindowCommand::begin_resize_north_west), 1);
  fx.click({3, 40}, build);
  EXPECT_EQ(count_commands(fx.ctx, WindowCommand::begin_resize_west), 1);
  fx.click({10, 40}, build);
  EXPECT_TRUE(fx.ctx.take_output_commands().empty());
  // Maximized: the button restores, and no zones.
  fx.window.maximized = true;
  fx.click({3, 3}, build);
  EXPECT_TRUE(fx.ctx.take_output_commands().empty());
}

TEST(WindowControlsInput, NoResizeCursorWhileAControlHoldsThePointer) {
  OverlayFixture fx;
  // A dragged control near the west edge; the zones run before it, as the
  // shell draws them first.
  const auto build = [&](Region& root) {
    root_window_resize_edges(root.ctx(), pointer_held_by_control(root.ctx()));
    Region place = root.child("knob", Rect{{10, 100}, {60, 140}});
    control_interact(place, kit_id("knob"), place.rect(), kSenseDrag);
  };
  fx.frame({PointerMovedEvent{{30, 120}}}, build);
  fx.frame({pointer_press({30, 120})}, build);
  EXPECT_EQ(fx.frame({PointerMovedEvent{{3, 120}}}, build).cursor, CursorIcon::arrow);
  EXPECT_EQ(fx.frame(build).cursor, CursorIcon::arrow);
  // Released there, the zone shows again.
  fx.frame({pointer_release({3, 120})}, build);
  EXPECT_EQ(fx.frame(build).cursor, CursorIcon::resize_horizontal);
}

TEST(PopoverInput, SelectInsideKeepsItOpenAnchorPressDoesNotDismiss) {
  OverlayFixture fx;
  Popover pop;
  pop.id = kit_id("add-fx");
  pop.anchor = Rect{{100, 100}, {180, 128}};
  pop.max_width = 280.0f;
  bool open = true;
  bool select_open = false;
  std::optional<Rect> rect;
  const auto build = [&](Region& root) {
    rect = popover_show(pop, root, open, [&](Region&) {
      if (select_open) open_imgui_popup("select-list");
      return 120.0f;
    });
  };
  fx.frame(build);
  fx.frame(build);
  ASSERT_TRUE(rect.has_value());
  fx.click({140, 110}, build);  // the anchor
  EXPECT_TRUE(open);
  select_open = true;
  fx.frame(build);
  fx.click({900, 600}, build);  // outside both while the select list shows
  EXPECT_TRUE(open);
  select_open = false;
  fx.frame(build);
  fx.frame(build);
  fx.click({900, 600}, build);
  EXPECT_FALSE(open);
  open = true;
  fx.frame(build);
  fx.frame({press(Key::Escape)}, build);
  EXPECT_FALSE(open);
}

TEST(ToastStackInput, ToastsStayBelowAModal) {
  OverlayFixture fx;
  ToastStack stack;
  stack.id = kit_id("toasts");
  stack.anchor = 1;
  const ToastItem items[1] = {{"", std::string_view("Undo"), "Saved", kit_id("t1"), 2, false}};
  ModalSpec desc;
  desc.id = kit_id("modal");
  desc.header.title = "Settings";
  std::vector<ToastEvent> events;
  const auto build = [&](Region& root) {
    events = toast_stack_show(stack, root, items);
    modal_show(desc, root, [](Region&) { return 100.0f; });
  };
  fx.frame(build);
  fx.frame(build);
  float title_h = 0.0f;
  fx.frame([&](Region& root) {
    build(root);
    title_h = overlay_text_size(root.ctx(), "Saved", 12.5f).y;
  });
  const Rect area = toast_stack_rect(stack, Rect{{0, 0}, {1180, 760}}, 0.0f);
  const float ty = area.min.y + 11.0f + title_h + 6.0f + 13.0f;
  fx.click({area.min.x + 12.0f + 36.0f + 10.0f, ty}, build);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace orvix_kit::testing

// The kit's scroll area: the wheel, the bar's handle and track, the rows
// hidden under the view's edge, and the bar taking the pointer from the
// rows beneath it.
#include "orvix-kit/components/scroll_area.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kit_fixture.hpp"
#include "orvix-kit/components/control_response.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

constexpr Rect kView{{20.0f, 20.0f}, {220.0f, 120.0f}};  // 100 points high
constexpr float kRow = 30.0f;
constexpr int kRows = 10;  // 300 points of content

struct Rig {
  KitFixture kit;
  std::array<ControlResponse, kRows> rows;
  ScrollAreaOutput out;
  KitId id = kit_id("list");

  KitContext::BuildFn build() {
    return [this](Region& root) {
      out = scroll_area_show(root, {.id = id, .view = kView}, [this](Region& list) {
        const Rect r = list.rect();
        for (int i = 0; i < kRows; ++i) {
          const float y = r.min.y + static_cast<float>(i) * kRow;
          rows[static_cast<std::size_t>(i)] = control_interact(list, kit_id(list.id(), static_cast<std::uint64_t>(i)),
                                                               {{r.min.x, y}, {r.max.x, y + kRow}}, kSenseClick);
          describe_control(list.ctx(), rows[static_cast<std::size_t>(i)], runtime::A11yRole::button, std::to_string(i));
        }
        return static_cast<float>(kRows) * kRow;
      });
    };
  }
  void frame(std::vector<InputEvent> events = {}) { kit.frame(std::move(events), build()); }
  float offset() const { return scroll_area_state(kit.ctx, id).offset; }
};

TEST(ScrollArea, TheWheelScrollsWithinTheContentOnlyOverTheView) {
  Rig rig;
  rig.frame();
  rig.frame();
  EXPECT_TRUE(rig.out.bar_shown);
  // Outside the view the wheel does nothing.
  rig.frame({PointerMovedEvent{{300.0f, 60.0f}}, WheelEvent{{0.0f, -1.0f}, WheelUnit::lines, {}}});
  EXPECT_EQ(rig.offset(), 0.0f);
  rig.frame({PointerMovedEvent{{100.0f, 60.0f}}, WheelEvent{{0.0f, -1.0f}, WheelUnit::lines, {}}});
  EXPECT_FLOAT_EQ(rig.offset(), 40.0f);
  // Far past the end it stops at content − view.
  rig.frame({WheelEvent{{0.0f, -50.0f}, WheelUnit::lines, {}}});
  EXPECT_FLOAT_EQ(rig.offset(), 200.0f);
  rig.frame({WheelEvent{{0.0f, 500.0f}, WheelUnit::points, {}}});
  EXPECT_FLOAT_EQ(rig.offset(), 0.0f);
}

TEST(ScrollArea, DraggingTheHandleMovesTheViewInProportion) {
  Rig rig;
  rig.frame();
  rig.frame();
  // The handle is 100 × 100 / 300 points long at the top of a 10-point bar
  // at the right edge; 1 point of handle travel is 200 / (100 − 33.3) of view.
  const Vec2 grab{215.0f, 30.0f};
  rig.frame({PointerMovedEvent{grab}, pointer_press(grab)});
  EXPECT_FALSE(rig.rows[0].pressed_now) << "the row under the bar took the press";
  rig.frame({PointerMovedEvent{{grab.x, grab.y + 20.0f}}});
  EXPECT_NEAR(rig.offset(), 20.0f * 200.0f / (100.0f - 100.0f / 3.0f), 0.01f);
  // The drag goes on outside the bar and ends at the end of the content.
  rig.frame({PointerMovedEvent{{400.0f, 400.0f}}});
  EXPECT_FLOAT_EQ(rig.offset(), 200.0f);
  rig.frame({pointer_release({400.0f, 400.0f})});
  rig.frame({PointerMovedEvent{{400.0f, 300.0f}}});
  EXPECT_FLOAT_EQ(rig.offset(), 200.0f);
}

TEST(ScrollArea, APressOnTheTrackBringsTheHandleCentreUnderThePointer) {
  Rig rig;
  rig.frame();
  rig.frame();
  const Vec2 at{215.0f, 20.0f + 70.0f};
  rig.frame({PointerMovedEvent{at}, pointer_press(at)});
  rig.frame();
  const float handle = 100.0f / 3.0f;
  EXPECT_NEAR(rig.offset(), (70.0f - handle * 0.5f) / (100.0f - handle) * 200.0f, 0.01f);
}

TEST(ScrollArea, RowsOutsideTheViewTakeNoPressAndScrolledRowsDo) {
  Rig rig;
  rig.frame();
  rig.frame();
  // Row 4 lies at 140..170, below the view's bottom edge at 120.
  const Vec2 below{100.0f, 150.0f};
  rig.frame({PointerMovedEvent{below}, pointer_press(below), pointer_release(below)});
  for (const ControlResponse& r : rig.rows) EXPECT_FALSE(r.clicked);
  // Scrolled by 60 points, the point 65 points into the view is row 4.
  scroll_area_set_offset(rig.kit.ctx, rig.id, 60.0f);
  const Vec2 inside{100.0f, 85.0f};
  rig.frame({PointerMovedEvent{inside}, pointer_press(inside), pointer_release(inside)});
  EXPECT_TRUE(rig.rows[4].clicked);
}

// Each row's record says which part of it the view shows, so a tool that
// clicks by the records never aims at a hidden row.
TEST(ScrollArea, RowRecordsCarryThePartOfEachRowTheViewShows) {
  Rig rig;
  rig.kit.accessibility = true;
  rig.frame();
  rig.frame();
  const auto visible_height = [&](const std::string& label) {
    for (const A11yNode& n : rig.kit.ctx.accessibility_nodes()) {
      if (n.label == label) return n.visible.height();
    }
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(visible_height("0"), kRow);
  EXPECT_FLOAT_EQ(visible_height("3"), 10.0f) << "rows 110..140, the view ends at 120";
  EXPECT_FLOAT_EQ(visible_height("4"), 0.0f);
  scroll_area_set_offset(rig.kit.ctx, rig.id, 60.0f);
  rig.frame();
  EXPECT_FLOAT_EQ(visible_height("0"), 0.0f);
  EXPECT_FLOAT_EQ(visible_height("4"), kRow);
}

TEST(ScrollArea, ContentThatFitsShowsNoBarAndNeverScrolls) {
  KitFixture kit;
  ScrollAreaOutput out;
  const auto build = [&](Region& root) {
    out = scroll_area_show(root, {.id = kit_id("short"), .view = kView, .fit_content = true},
                           [](Region&) { return 60.0f; });
  };
  kit.frame(build);
  kit.frame({PointerMovedEvent{{100.0f, 60.0f}}, WheelEvent{{0.0f, -3.0f}, WheelUnit::lines, {}}}, build);
  EXPECT_FALSE(out.bar_shown);
  EXPECT_EQ(out.offset, 0.0f);
  EXPECT_EQ(out.shown_height, 60.0f);
}

}  // namespace
}  // namespace orvix_kit::testing

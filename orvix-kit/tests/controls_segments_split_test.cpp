#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit_fixture.hpp"
#include "orvix-kit/components/segmented_control.hpp"
#include "orvix-kit/components/split_pane.hpp"
#include "orvix-kit/runtime/input_focus.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

class Segments : public ::testing::Test {
 protected:
  void SetUp() override { theme::install_global_theme(theme::theme_palette_dark(), kit.ctx); }
  ControlResponse show(Region& root, std::size_t& sel, bool focus_on_click = true) {
    Region r = root.child("seg", {{10, 10}, {410, 50}});
    control = runtime::kit_id(r.id(), std::uint64_t{7});
    SegmentedControl c{.width = 300.0f, .id_salt = 7, .focus_on_click = focus_on_click};
    ControlResponse resp = segmented_control_show(c, r, sel, segs);
    later_space = runtime::consume_space_key(kit.ctx);
    return resp;
  }
  KitFixture kit;
  KitId control = kNoId;
  bool later_space = false;
  std::vector<Segment> segs{{.label = "Low"}, {.label = "Mid"}, {.label = "High"}};
};

TEST(SegmentLayout, widths_follow_labels_and_fill_the_track) {
  const std::vector<float> natural{40, 60, 100};
  const SegmentLayout l = segment_layout(SegmentedControl{.width = 300.0f}, natural, 500, {0, 0}, 28);
  EXPECT_EQ(l.track.width(), 300.0f);
  EXPECT_FLOAT_EQ(l.segments[0].width(), 40.0f / 200.0f * 296.0f);
  EXPECT_FLOAT_EQ(l.segments.back().max.x, 298.0f);  // fills the track to its inner edge
  EXPECT_EQ(l.segments[1].min.x, l.segments[0].max.x);
  // Cut to the available width; not a number takes the request; at least 4.
  EXPECT_EQ(segment_layout(SegmentedControl{.width = 900.0f}, natural, 250, {0, 0}, 28).track.width(), 250.0f);
  EXPECT_EQ(segment_layout(SegmentedControl{.width = 120.0f}, natural, NAN, {0, 0}, 28).track.width(), 120.0f);
  EXPECT_EQ(segment_layout(SegmentedControl{}, {}, 0.5f, {0, 0}, 28).track.width(), 4.0f);
  EXPECT_EQ(segment_layout(SegmentedControl{}, natural, 1000, {0, 0}, 28).track.width(), 204.0f);
}

TEST_F(Segments, arrows_wrap_end_takes_last_enabled_and_disabled_are_skipped) {
  std::size_t sel = 0;
  ControlResponse resp;
  kit.frame([&](Region& root) { show(root, sel); });
  struct Step {
    Key key;
    std::size_t want;
  };
  // Left from 0 of 3 wraps to 2 with focus.
  kit.ctx.request_focus(segment_id(control, 0));
  kit.frame({press(Key::ArrowLeft)}, [&](Region& root) { resp = show(root, sel); });
  EXPECT_EQ(sel, 2u);
  EXPECT_TRUE(resp.changed);
  EXPECT_EQ(kit.ctx.focused_id(), segment_id(control, 2));
  segs[2].enabled = false;
  kit.ctx.request_focus(segment_id(control, 0));
  sel = 0;
  const Step steps[] = {{Key::End, 1}, {Key::ArrowRight, 0}, {Key::ArrowLeft, 1}, {Key::Home, 0}, {Key::ArrowLeft, 1}};
  for (const Step& s : steps) {
    kit.frame({press(s.key)}, [&](Region& root) { show(root, sel); });
    EXPECT_EQ(sel, s.want) << key_name(s.key);
  }
  // One step per frame, whatever the number of presses.
  kit.frame({press(Key::ArrowRight), press(Key::ArrowRight)}, [&](Region& root) { show(root, sel); });
  EXPECT_EQ(sel, 0u);
}

TEST_F(Segments, space_selects_and_is_used_up_pointer_without_focus_on_click_leaves_no_focus) {
  std::size_t sel = 0;
  kit.frame([&](Region& root) { show(root, sel); });
  kit.ctx.request_focus(segment_id(control, 1));
  ControlResponse resp;
  kit.frame({press(Key::Space)}, [&](Region& root) { resp = show(root, sel); });
  EXPECT_EQ(sel, 1u);
  EXPECT_TRUE(resp.changed);
  EXPECT_FALSE(later_space);
  kit.ctx.surrender_focus_if(kit.ctx.focused_id());
  const Vec2 p{300, 30};  // inside the last segment (track 10..310)
  kit.frame({PointerMovedEvent{p}, pointer_press(p), pointer_release(p)},
            [&](Region& root) { show(root, sel, false); });
  EXPECT_EQ(sel, 2u);
  EXPECT_EQ(kit.ctx.focused_id(), kNoId);
}

TEST(SplitRange, table) {
  struct Case {
    float total, min_p, min_s, stored;
    float lo, hi, shown;
  } cases[] = {
      {508, 180, 420, 300, 150, 150, 150},  // room 500 under 600: shrink in proportion
      {908, 180, 420, 300, 180, 480, 300},
      {508, 100, 250, 300, 100, 250, 250},  // stored 300 over hi 250 shows 250
      {5, 180, 420, 300, 0, 0, 0},          // total under 8: the handle takes it all
      {908, 180, 420, NAN, 180, 480, 240},  // not a number: the default
      {908, 180, 420, INFINITY, 180, 480, 240},
  };
  for (const Case& c : cases) {
    const SplitPane desc{
        .id = 1, .fixed_side = 0, .default_size = 240, .min_primary = c.min_p, .min_secondary = c.min_s};
    const SplitRange r = split_pane_range(desc, c.total);
    EXPECT_FLOAT_EQ(r.lo, c.lo) << c.total;
    EXPECT_FLOAT_EQ(r.hi, c.hi) << c.total;
    EXPECT_FLOAT_EQ(split_pane_current_size(desc, c.stored, r), c.shown) << c.total;
  }
}

class Split : public ::testing::Test {
 protected:
  void SetUp() override { theme::install_global_theme(theme::theme_palette_dark(), kit.ctx); }
  void show(std::vector<InputEvent> ev, std::uint8_t side = 1) {
    desc.fixed_side = side;
    kit.frame(std::move(ev), [&](Region& root) {
      Region r = root.child("area", {{0, 0}, {608, 400}});
      split_pane_show(
          desc, r, stored, [&](Region& p) { primary = p.rect(); }, [&](Region& s) { secondary = s.rect(); });
    });
  }
  KitFixture kit;
  SplitPane desc{.id = 9, .fixed_side = 1, .default_size = 240, .min_primary = 100, .min_secondary = 100};
  float stored = 200;
  Rect primary, secondary;
};

TEST_F(Split, right_side_dragged_left_grows_and_double_click_restores) {
  show({});
  EXPECT_EQ(primary.width(), 200.0f);
  EXPECT_EQ(secondary.width(), 400.0f);
  const Vec2 handle{608 - 200 - 4, 100};
  show({PointerMovedEvent{handle}, pointer_press(handle)});
  show({PointerMovedEvent{{handle.x - 50, 100}}});
  EXPECT_EQ(stored, 250.0f);
  EXPECT_EQ(primary.width(), 250.0f);
  show({pointer_release({handle.x - 50, 100})});
  EXPECT_EQ(stored, 250.0f);
  // Double click on the handle (now at 608 - 250 - 8).
  const Vec2 h2{608 - 250 - 4, 100};
  show({PointerMovedEvent{h2}, pointer_press(h2), pointer_release(h2), pointer_press(h2), pointer_release(h2)});
  EXPECT_EQ(stored, 240.0f);
  EXPECT_EQ(primary.width(), 240.0f);
}

TEST_F(Split, left_side_drag_and_plain_click_or_no_focus_change_nothing) {
  show({}, 0);
  const Vec2 handle{204, 100};
  show({PointerMovedEvent{handle}, pointer_press(handle), pointer_release(handle)}, 0);
  EXPECT_EQ(stored, 200.0f);
  kit.time_s += 0.5;  // a press of its own, not the second of a double-click
  show({PointerMovedEvent{{handle.x, 50}}, pointer_press({handle.x, 50})}, 0);
  show({PointerMovedEvent{{handle.x + 30, 50}}}, 0);
  EXPECT_EQ(stored, 230.0f);
  show({pointer_release({handle.x + 30, 50})}, 0);
  // Without window focus a press and drag leave the size and no record.
  kit.window.focused = false;
  const Vec2 h2{234, 100};
  show({PointerMovedEvent{h2}, pointer_press(h2)}, 0);
  show({PointerMovedEvent{{h2.x + 40, 100}}}, 0);
  EXPECT_EQ(stored, 230.0f);
  kit.window.focused = true;
  show({PointerMovedEvent{{h2.x + 60, 100}}}, 0);
  EXPECT_EQ(stored, 230.0f);  // the dropped record does not come back
}

TEST_F(Split, nan_stays_nan_until_dragged) {
  stored = NAN;
  show({}, 0);
  EXPECT_TRUE(std::isnan(stored));
  EXPECT_EQ(primary.width(), 240.0f);
}

// The reset widens the left pane in the very pass of the second press, so
// a control at the pane's right edge slides under the pointer: the second
// press stays the handle's, and its release (now off the handle) leaves the
// reset width. Past the double-click time a press there is the control's.
TEST_F(Split, a_double_click_reset_leaves_what_it_slides_under_the_pointer_alone) {
  ControlResponse edge;
  const auto frame = [&](std::vector<InputEvent> ev) {
    kit.frame(std::move(ev), [&](Region& root) {
      Region r = root.child("area", {{0, 0}, {608, 400}});
      split_pane_show(
          desc, r, stored,
          [&](Region& p) {
            const Rect pane = p.rect();
            edge = control_interact(p, kit_id("edge"), {{pane.max.x - 40, 0}, pane.max}, kSenseClick);
          },
          [](Region&) {});
    });
    return edge.pressed_now || edge.clicked;
  };
  desc.fixed_side = 0;
  frame({});
  const Vec2 handle{204, 100};
  bool edge_acted = frame({PointerMovedEvent{handle}, pointer_press(handle)});
  edge_acted |= frame({pointer_release(handle)});
  edge_acted |= frame({pointer_press(handle)});
  EXPECT_EQ(stored, 240.0f);
  edge_acted |= frame({pointer_release(handle)});
  EXPECT_EQ(stored, 240.0f);
  EXPECT_FALSE(edge_acted);
  kit.time_s += 0.5;
  frame({pointer_press(handle)});
  EXPECT_TRUE(frame({pointer_release(handle)}));
}

}  // namespace
}  // namespace orvix_kit::testing

/*
 * Checks what shell_window_hit_test answers for single points: a resize edge or corner, the drag
 * bar, or nothing. The tests start from one shared 1180 by 760 layout, and two of them alter a
 * field of it to show which zone wins. The last one sends the layout through a kit context and
 * asks the loaded copy.
 */
#include "rumble-kiln/views/shell/window_hit_zones.hpp"

#include <gtest/gtest.h>

namespace {

using namespace rumble_kiln::views::shell;
using orvix_kit::runtime::Rect;

// Each Rect is given by its two corners, not by a size: the drag bar runs from x 14 to 1168 and
// from y 9 to 35. exclusion_count has to match the entries filled in.
ShellHitZones standalone_zones() {
  ShellHitZones z;
  z.window = Rect{{0, 0}, {1180, 760}};
  z.drag = Rect{{14, 9}, {1168, 35}};
  z.exclusions[0] = Rect{{14, 9}, {44, 35}};    // brand mark
  z.exclusions[1] = Rect{{200, 9}, {380, 35}};  // menu titles
  z.exclusion_count = 2;
  z.controls = Rect{{1113, 9}, {1168, 35}};
  return z;
}

TEST(WindowHitZones, answers_resize_edges_then_empty_bar_space) {
  const ShellHitZones z = standalone_zones();
  struct Case {
    float x, y;
    WindowHit hit;
  } cases[] = {
      {3, 3, WindowHit::resize_nw},      {1177, 3, WindowHit::resize_ne},  {3, 757, WindowHit::resize_sw},
      {1177, 757, WindowHit::resize_se}, {600, 3, WindowHit::resize_n},    {600, 757, WindowHit::resize_s},
      {3, 400, WindowHit::resize_w},     {1177, 400, WindowHit::resize_e}, {600, 20, WindowHit::drag},
      {30, 20, WindowHit::none},         {250, 20, WindowHit::none},       {1130, 20, WindowHit::none},
      {600, 400, WindowHit::none},       {-1, 20, WindowHit::none},        {1200, 20, WindowHit::none},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_window_hit_test(z, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(WindowHitZones, maximized_or_embedded_windows_have_no_resize_bands) {
  ShellHitZones z = standalone_zones();
  z.resizable = false;
  EXPECT_EQ(shell_window_hit_test(z, 3, 3), WindowHit::none);
  EXPECT_EQ(shell_window_hit_test(z, 600, 20), WindowHit::drag);
  z.drag.reset();
  EXPECT_EQ(shell_window_hit_test(z, 600, 20), WindowHit::none);
}

TEST(WindowHitZones, resize_bands_keep_clear_of_the_window_controls) {
  ShellHitZones z = standalone_zones();
  // The controls now reach into the corner, so (1177, 3), a resize_ne point in the shared layout,
  // belongs to them.
  z.controls = Rect{{1120, 0}, {1180, 30}};
  EXPECT_EQ(shell_window_hit_test(z, 1177, 3), WindowHit::none);
}

TEST(WindowHitZones, zones_round_trip_through_kit_memory) {
  orvix_kit::runtime::KitContext ctx;
  EXPECT_FALSE(shell_hit_zones_load(ctx).has_value());
  shell_hit_zones_store(ctx, standalone_zones());
  const auto loaded = shell_hit_zones_load(ctx);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(shell_window_hit_test(*loaded, 600, 20), WindowHit::drag);
}

}  // namespace

// The close rule, the after-frame plan, the video drivers allowed, the
// window options and the edges the hit test answers before the shell does.
#include <gtest/gtest.h>

#include "rumble-kiln/standalone/after_frame.hpp"
#include "rumble-kiln/standalone/native_window.hpp"
#include "rumble-kiln/standalone/standalone_app.hpp"
#include "rumble-kiln/views/shell/window_hit_zones.hpp"

namespace rumble_kiln::shell::standalone {
namespace {

using rt::WindowCommand;

TEST(AfterFrame, a_close_request_ends_the_loop_unless_the_frame_cancelled_it) {
  // The rows pin down one rule: the loop ends on the App's own close or a close command whatever
  // else happened, and on a close request only if the frame did not cancel it. So {true, 1, 0}
  // stays open, while {true, 1, 1} ends.
  const struct {
    bool requested;
    int cancel;
    int close;
    std::vector<rt::OutputCommand> commands;
    bool ends;
  } cases[] = {
      {false, 0, 0, {}, false},
      {true, 0, 0, {}, true},                       // unmodified: closes after the frame
      {true, 1, 0, {}, false},                      // unsaved changes: the frame asked first
      {false, 1, 0, {}, false},                     // a stale cancel changes nothing
      {false, 0, 1, {}, true},                      // the App's own close (confirmed quit)
      {true, 1, 1, {}, true},                       // cancelled, then confirmed in one frame
      {false, 0, 0, {WindowCommand::close}, true},  // the kit's close command
      {true, 1, 0, {WindowCommand::minimize}, false},
  };
  for (const auto& c : cases) {
    // Names the failing row by its fields run together: a requested close, cancelled once, with
    // one command prints true101.
    SCOPED_TRACE(testing::Message() << c.requested << c.cancel << c.close << c.commands.size());
    EXPECT_EQ(plan_after_frame(c.requested, {{}, c.cancel, c.close}, c.commands).end_loop, c.ends);
  }
}

TEST(AfterFrame, the_last_title_holds_and_commands_keep_their_order) {
  const AfterFramePlan plan =
      plan_after_frame(false, {{"Rumble Kiln", "Studio DI \u2014 Rumble Kiln"}, 0, 0},
                       {WindowCommand::start_drag, rt::CopyTextCommand{"-12 dB"}, WindowCommand::maximize,
                        rt::OpenUrlCommand{"https://example.invalid/a b"}, WindowCommand::begin_resize_south_east,
                        WindowCommand::restore, WindowCommand::minimize, WindowCommand::enter_fullscreen,
                        rt::CopyTextCommand{"second"}});
  EXPECT_EQ(plan.title, "Studio DI \u2014 Rumble Kiln");
  EXPECT_FALSE(plan.end_loop);
  // Of the seven window commands sent, start_drag and begin_resize_south_east are left out of the
  // plan, and the other four keep their order.
  EXPECT_EQ(plan.window, (std::vector<WindowCommand>{WindowCommand::maximize, WindowCommand::restore,
                                                     WindowCommand::minimize, WindowCommand::enter_fullscreen}));
  // Copied texts and URLs go to lists of their own, so their order relative to window commands is
  // not kept in the plan.
  EXPECT_EQ(plan.copy_texts, (std::vector<std::string>{"-12 dB", "second"}));
  EXPECT_EQ(plan.urls, (std::vector<std::string>{"https://example.invalid/a b"}));
  // A frame that sets no title gives nullopt, which a caller can tell apart from a title that is
  // set.
  EXPECT_EQ(plan_after_frame(false, {}, {}).title, std::nullopt);
}

TEST(VideoDrivers, only_x11_and_wayland_for_the_display_variables_set) {
  EXPECT_EQ(usable_video_drivers(nullptr, nullptr), std::vector<std::string>{});
  EXPECT_EQ(usable_video_drivers("", ""), std::vector<std::string>{});
  EXPECT_EQ(usable_video_drivers(":3", nullptr), std::vector<std::string>{"x11"});
  EXPECT_EQ(usable_video_drivers(nullptr, "wayland-0"), std::vector<std::string>{"wayland"});
  // The comparison is by order too: x11 comes before wayland when both displays are present.
  EXPECT_EQ(usable_video_drivers(":0", "wayland-0"), (std::vector<std::string>{"x11", "wayland"}));
}

TEST(WindowOptions, title_sizes_desktop_id_and_icon) {
  // A 2 by 1 picture at four bytes a pixel needs exactly these 8 bytes.
  const NativeWindowOptions with = native_window_options(DecodedIcon{2, 1, std::vector<std::uint8_t>(8, 1)});
  EXPECT_EQ(with.title, "Rumble Kiln");
  EXPECT_EQ(with.inner_size.x, 1180.0f);
  EXPECT_EQ(with.inner_size.y, 760.0f);
  EXPECT_EQ(with.min_inner_size.x, 940.0f);
  EXPECT_EQ(with.min_inner_size.y, 620.0f);
  EXPECT_EQ(with.app_id, "com.velmorasoftware.rumble-kiln");
  ASSERT_TRUE(with.icon.has_value());
  EXPECT_EQ(with.icon->width, 2);
  EXPECT_FALSE(native_window_options(std::nullopt).icon.has_value());
}

TEST(WindowHitTest, answers_come_from_the_zones_the_shell_recorded) {
  rt::KitContext ctx;
  // With no zones stored yet, even a point that will later lie in the title strip answers normal.
  EXPECT_EQ(shell_hit_zone(ctx, {100, 10}), HitZone::normal) << "before the first frame";
  views::shell::ShellHitZones zones;
  // Rectangles are given by their min and max corners, so the controls below span x 1110 to 1165
  // and y 7 to 33.
  zones.window = {{0, 0}, {1180, 760}};
  zones.drag = rt::Rect{{0, 0}, {1180, 40}};
  zones.exclusions[0] = {{0, 0}, {300, 40}};
  zones.exclusion_count = 1;
  zones.controls = rt::Rect{{1110, 7}, {1165, 33}};
  views::shell::shell_hit_zones_store(ctx, zones);
  // Where zones overlap, the rows fix which wins. Exclusions and controls beat the drag strip:
  // (100, 20) and (1130, 20) lie inside it yet answer normal. The resize edges beat both: (600, 3)
  // is in the strip, and (2, 2) is in the strip and the exclusion. A corner reaches further along
  // its edge than the edge is deep, as (1170, 3) is 10 from the right side and still resizes
  // north-east.
  const struct {
    rt::Vec2 p;
    HitZone zone;
  } cases[] = {
      {{600, 20}, HitZone::drag},
      {{100, 20}, HitZone::normal},  // over the menus
      {{1130, 20}, HitZone::normal},
      {{600, 300}, HitZone::normal},
      {{2, 2}, HitZone::resize_north_west},
      {{1175, 755}, HitZone::resize_south_east},
      {{1170, 3}, HitZone::resize_north_east},
      {{3, 750}, HitZone::resize_south_west},
      {{600, 3}, HitZone::resize_north},
      {{600, 756}, HitZone::resize_south},
      {{3, 300}, HitZone::resize_west},
      {{1176, 300}, HitZone::resize_east},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(shell_hit_zone(ctx, c.p), c.zone);
  }
  zones.resizable = false;  // maximized
  views::shell::shell_hit_zones_store(ctx, zones);
  // Without the resize edges each point falls back to what lies beneath: (2, 2) to the exclusion,
  // (600, 3) to the drag strip.
  EXPECT_EQ(shell_hit_zone(ctx, {2, 2}), HitZone::normal);
  EXPECT_EQ(shell_hit_zone(ctx, {600, 3}), HitZone::drag);
}

}  // namespace
}  // namespace rumble_kiln::shell::standalone

#include <imgui.h>

#include <gtest/gtest.h>

#include <cmath>

#include "kit_fixture.hpp"
#include "orvix-kit/components/about_dialog.hpp"
#include "orvix-kit/components/callout.hpp"
#include "orvix-kit/components/modal_layer.hpp"
#include "orvix-kit/components/popover.hpp"
#include "orvix-kit/components/status_bar.hpp"
#include "orvix-kit/components/toast_stack.hpp"
#include "orvix-kit/components/window_chrome.hpp"
#include "orvix-kit/dialogs/surface/sheet.hpp"
#include "orvix-kit/i18n/catalog.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;
using dialogs::surface::sheet_size;

TEST(ModalSafeRect, InsetsAndMinimumSize) {
  const Rect small = modal_safe_rect_for({20.0f, 20.0f});
  EXPECT_EQ(small, (Rect{{2.0f, 2.0f}, {34.0f, 34.0f}}));
  const Rect r = modal_safe_rect_for({200.0f, 100.0f});
  EXPECT_EQ(r, (Rect{{12.0f, 8.0f}, {188.0f, 92.0f}}));
}

TEST(ModalSize, WidthTable) {
  const Rect safe{{0.0f, 0.0f}, {600.0f, 400.0f}};
  struct Case {
    float width;
    float expected;
  } cases[] = {{1000.0f, 600.0f}, {50.0f, 180.0f}, {NAN, 600.0f}, {400.0f, 400.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(modal_size(safe, c.width, std::nullopt).width, c.expected) << c.width;
  // A safe width below 180 caps the minimum.
  EXPECT_FLOAT_EQ(modal_size(Rect{{0, 0}, {150, 400}}, 50.0f, std::nullopt).width, 150.0f);
  EXPECT_FLOAT_EQ(modal_size(safe, 500.0f, 50.0f).height, 120.0f);
  EXPECT_FLOAT_EQ(modal_size(safe, 500.0f, NAN).height, 400.0f);
}

TEST(SheetSize, ScreenAndWidthTable) {
  struct Case {
    Vec2 screen;
    float width;
    float a;
    float sheet_width;
  } cases[] = {
      {{1000, 700}, 496.0f, 952.0f, 496.0f}, {{300, 700}, 100.0f, 276.0f, 200.0f}, {{300, 700}, 496.0f, 276.0f, 276.0f},
      {{150, 700}, 496.0f, 138.0f, 138.0f},  {{1000, 700}, NAN, 952.0f, 952.0f},
  };
  for (const Case& c : cases) {
    const auto s = sheet_size(c.screen, c.width, std::nullopt);
    EXPECT_FLOAT_EQ(s.available_width, c.a) << c.screen.x;
    EXPECT_FLOAT_EQ(s.width, c.sheet_width) << c.screen.x << " " << c.width;
  }
  EXPECT_FLOAT_EQ(sheet_size({1000, 700}, 496.0f, std::nullopt).available_height, 652.0f);
  EXPECT_FLOAT_EQ(about_sheet_width(424.0f), 424.0f);
  EXPECT_FLOAT_EQ(about_sheet_width(100.0f), 240.0f);
  EXPECT_FLOAT_EQ(about_sheet_width(INFINITY), 520.0f);
}

TEST(FooterHeightSettle, MinimumDividerAndHalfPointRule) {
  KitFixture fx;
  const KitId key = kit_id("footer");
  fx.frame([&](Region& root) {
    KitContext& ctx = root.ctx();
    EXPECT_FLOAT_EQ(footer_height_settle(ctx, key, 50.0f, 58.0f, 58.0f), 58.0f);
    EXPECT_FALSE(ctx.memory().load<float>(key).has_value());
    EXPECT_FLOAT_EQ(footer_height_settle(ctx, key, 70.2f + 1.0f, 58.0f, 58.0f), 71.2f);
    EXPECT_FLOAT_EQ(*ctx.memory().load<float>(key), 71.2f);
  });
  auto r = fx.frame([&](Region& root) {
    EXPECT_FLOAT_EQ(footer_height_settle(root.ctx(), key, 71.6f, 71.2f, 58.0f), 71.2f);  // 0.4: kept
  });
  EXPECT_FALSE(r.repaint_after_s.has_value());
  r = fx.frame([&](Region& root) {
    EXPECT_FLOAT_EQ(footer_height_settle(root.ctx(), key, 71.8f, 71.2f, 58.0f), 71.8f);  // 0.6: stored
  });
  EXPECT_TRUE(r.repaint_after_s.has_value());
}

TEST(Scrim, ColourThresholdsAndDrawnColour) {
  EXPECT_FALSE(scrim_colour(true, 0.002f).has_value());
  EXPECT_EQ(primitives::unpremultiply(*scrim_colour(false, 1.0f)).a, 52);
  KitFixture fx;
  fx.frame([&](Region& root) {
    const KitPainter p = root.painter();
    ImDrawList* list = p.draw_list();
    int before = list->VtxBuffer.Size;
    paint_scrim(p, Rect{{0, 0}, {2, 100}}, 0, true, 1.0f);
    EXPECT_EQ(list->VtxBuffer.Size, before);
    paint_scrim(p, Rect{{0, 0}, {100, 100}}, 0, true, 1.0f);
    ASSERT_GT(list->VtxBuffer.Size, before);
    const ImU32 c = list->VtxBuffer[before].col;
    EXPECT_NEAR(static_cast<int>(c & 0xff), 8, 1);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xff), 10, 1);
    EXPECT_NEAR(static_cast<int>((c >> 16) & 0xff), 14, 1);
    EXPECT_NEAR(static_cast<int>(c >> 24), 128, 1);
  });
}

TEST(SurfaceShadow, OffsetAlphaAndThreshold) {
  EXPECT_FALSE(surface_shadow_paint(12, true, 0.01f).has_value());
  const auto s = surface_shadow_paint(12, true, 1.0f);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->offset_y, 10);
  EXPECT_EQ(s->blur, 28);
  EXPECT_EQ(s->colour.a, 96);
  EXPECT_EQ(surface_shadow_paint(12, false, 0.5f)->offset_y, 6);
}

TEST(ToastPlacement, AnchorsAndWidth) {
  const Rect screen{{0, 0}, {640, 480}};
  ToastStack stack;
  stack.max_width = 360.0f;
  stack.anchor = 1;
  EXPECT_FLOAT_EQ(toast_stack_rect(stack, screen, 100.0f).min.y, 54.0f);
  for (std::uint8_t anchor : {std::uint8_t{0}, std::uint8_t{2}, std::uint8_t{7}}) {
    stack.anchor = anchor;
    EXPECT_FLOAT_EQ(toast_stack_rect(stack, screen, 100.0f).max.y, 440.0f) << int(anchor);
  }
  stack.anchor = 0;
  EXPECT_FLOAT_EQ(toast_stack_rect(stack, screen, 10.0f).max.x, 624.0f);
  EXPECT_FLOAT_EQ(toast_card_width(stack, Rect{{0, 0}, {150, 400}}), 160.0f);
  const auto lines = toast_body_lines("one\r\n\r\ntwo");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
}

TEST(CalloutMetrics, WideNarrowAndActionPlacement) {
  const auto below = callout_metrics(150.0f, 30.0f, false);
  EXPECT_FLOAT_EQ(below.text_room, 120.0f);
  EXPECT_TRUE(below.wide);
  EXPECT_FALSE(below.action_inline);
  const auto narrow = callout_metrics(100.0f, std::nullopt, true);
  EXPECT_FLOAT_EQ(narrow.text_room, 40.0f);
  EXPECT_FALSE(narrow.wide);
  EXPECT_TRUE(callout_metrics(400.0f, 30.0f, false).action_inline);
  EXPECT_EQ(callout_icon(230, 2), 131);
}

TEST(ShortenHomePath, HomeThenUsersPrefixOtherwiseUnchanged) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/home/alice/.local/share/data", "~/.local/share/data"},
      {"/home/alice", "/home/alice"},
      {"/home/alice/", "~/"},
      {"/Users/bob/Library/X", "~/Library/X"},
      {"/opt/app", "/opt/app"},
      {"/srv/me/x", "/srv/me/x"},
      {"/homeless/a/b", "/homeless/a/b"},
      {"/home/Users/bob/x", "~/bob/x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shorten_home_path(c.path), c.expected) << c.path;
}

TEST(StatusBarRules, ReadoutSplitAndCorners) {
  StatusBar bar;
  bar.performance_parts = {"A", "", "B"};
  EXPECT_EQ(status_readout_text(bar), "A \u00b7 B");
  bar.performance = "given";
  EXPECT_EQ(status_readout_text(bar), "given");
  // A long readout takes at most half; the text gets the rest minus 8.
  const auto l = status_row_layout(0.0f, 400.0f, 2, 1000.0f, 50.0f);
  EXPECT_FLOAT_EQ(l.readout_width, 200.0f);
  EXPECT_FLOAT_EQ(l.right_limit, 200.0f - 8.0f - 8.0f);
  const auto none = status_row_layout(0.0f, 400.0f, 0, 0.0f, 500.0f);
  EXPECT_FLOAT_EQ(none.right_limit, 400.0f);
  EXPECT_TRUE(none.cut);
  EXPECT_EQ(status_bar_corners(true, true, false), runtime::CornerRadius{});
  EXPECT_EQ(status_bar_corners(true, false, false), (runtime::CornerRadius{0, 0, 10, 10}));
}

TEST(PopoverPlacement, SidesAndFirstOpenHeight) {
  const Rect s{{0, 0}, {800, 600}};
  Popover p;
  p.max_width = 300.0f;
  // 149 below with more room above: above; 150: below.
  p.anchor = Rect{{100, 421}, {200, 451}};
  auto pl = popover_place(p, s, std::nullopt);
  EXPECT_TRUE(pl.above);
  EXPECT_FLOAT_EQ(pl.y, 421.0f - 180.0f - 6.0f);
  p.anchor = Rect{{100, 420}, {200, 450}};
  EXPECT_FALSE(popover_place(p, s, std::nullopt).above);
  // Placement 1: 100 points above suffice.
  p.placement = 1;
  p.anchor = Rect{{100, 100}, {200, 130}};
  EXPECT_TRUE(popover_place(p, s, std::nullopt).above);
  EXPECT_FLOAT_EQ(popover_place(p, s, 50.0f).y, 100.0f - 50.0f - 6.0f);
  // Beside that does not fit falls back with left edges aligned.
  p.placement = 2;
  pl = popover_place(p, s, std::nullopt);
  EXPECT_FALSE(pl.beside);
  EXPECT_FLOAT_EQ(pl.x, 100.0f);
  p.max_width = NAN;
  EXPECT_FLOAT_EQ(popover_place(p, s, std::nullopt).width, 800.0f);
}

TEST(PopoverDismissal, PopupsAnchorAndLayers) {
  EXPECT_FALSE(popover_should_close({true, true, true, true, std::nullopt}));
  EXPECT_FALSE(popover_should_close({false, true, false, true, std::nullopt}));  // select opened inside
  EXPECT_TRUE(popover_should_close({false, true, true, false, std::nullopt}));
  EXPECT_TRUE(popover_should_close({false, false, false, true, std::nullopt}));
  EXPECT_TRUE(popover_should_close({false, false, false, true, LayerId{runtime::LayerOrder::middle, 1}}));
  EXPECT_FALSE(popover_should_close({false, false, false, true, LayerId{runtime::LayerOrder::foreground, 1}}));
  EXPECT_FALSE(popover_should_close({false, false, false, false, std::nullopt}));  // press on the anchor
}

TEST(ResizeZones, CornersEdgesAndNothing) {
  const Rect s{{0, 0}, {1180, 760}};
  EXPECT_EQ(resize_zone_at(s, {3, 3}), ResizeDirection::north_west);
  EXPECT_EQ(resize_zone_at(s, {3, 40}), ResizeDirection::west);
  EXPECT_EQ(resize_zone_at(s, {10, 40}), std::nullopt);
  EXPECT_EQ(resize_zone_at(s, {1177, 757}), ResizeDirection::south_east);
  EXPECT_EQ(resize_zone_at(s, {600, 755}), ResizeDirection::south);
}

TEST(WindowButtons, LayoutColoursAndCommands) {
  const auto b = window_button_layout(Rect{{100, 10}, {155, 36}});
  EXPECT_EQ(b[0].kind, WindowButton::minimize);
  EXPECT_FLOAT_EQ(b[2].centre.x, 100.0f + 6.5f + 42.0f);
  EXPECT_EQ(window_button_colour(WindowButton::close, true, false), primitives::rgb(0xff5f57));
  EXPECT_EQ(window_button_colour(WindowButton::close, false, false), primitives::rgb(0x55555c));
  EXPECT_EQ(window_button_command(WindowButton::maximize, true), WindowCommand::restore);
  EXPECT_EQ(window_button_command(WindowButton::maximize, false), WindowCommand::maximize);
  EXPECT_EQ(window_button_command(WindowButton::close, false), std::nullopt);
}

TEST(AboutPieces, BuildReportFooterStackingAndCodes) {
  const auto& en = i18n::dialog_texts(i18n::CatalogLanguage{});
  AboutInfo info;
  info.product_name = "Demo";
  info.version = "1.2.3";
  EXPECT_EQ(build_info_line(info, en), "Demo v1.2.3\nPlatform: Linux \u00b7 x86_64");
  info.build_details.push_back({"Build", "abc  ", true});
  info.folder = std::pair<std::string, std::string>{"Data", "/srv/x"};
  EXPECT_EQ(build_info_line(info, en), "Demo v1.2.3\nPlatform: Linux \u00b7 x86_64\nBuild: abc  \nData: /srv/x");
  EXPECT_EQ(product_page_url("rumble-kiln"), "https://velmora.example/rumble-kiln");
  EXPECT_EQ(product_page_url("other"), "https://velmora.example/");
  const FooterWidths w{40.0f, 60.0f, 40.0f, 50.0f};
  EXPECT_FALSE(about_footer_stacked(10.0f, w, false, false));
  // links 118, buttons 90 + 80 + 6 = 176: one row needs 310.
  EXPECT_TRUE(about_footer_stacked(309.0f, w, true, true));
  EXPECT_FALSE(about_footer_stacked(310.0f, w, true, true));
  EXPECT_EQ(about_sheet_code(true, true, 3, true), 5);
  EXPECT_EQ(about_sheet_code(false, true, 3, true), 4);
  EXPECT_EQ(about_sheet_code(false, false, 3, true), 3);
  EXPECT_EQ(about_sheet_code(false, false, 0, true), 1);
  EXPECT_EQ(about_sheet_code(false, false, 0, false), 0);
}

}  // namespace
}  // namespace orvix_kit::testing

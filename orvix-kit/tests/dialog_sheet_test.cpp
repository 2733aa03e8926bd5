/*
 * Shows modal sheets on a simulated screen and checks how they close, block what is behind them,
 * fade in, scroll and measure their footer. The caller shows a sheet again in every frame it
 * should be open. The sheet only reports that closing was requested, and the caller closes it by
 * no longer showing it. Much of the behaviour relies on the frame before, such as blocking the
 * pointer or the footer height, so the tests run one or two quiet frames before they act.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/dialogs/surface/sheet.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "overlay_fixture.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::dialogs::surface;

// Sheets with different names get different ids, which keeps their stored state apart when two are
// open at once.
DialogSheet sheet_of(const char* name) {
  DialogSheet s;
  s.id = kit_id(name);
  s.width = 400.0f;
  s.close_label = "Close";
  return s;
}

// Content draws into its region and returns the height it used. This one draws nothing and claims
// 120.
const SheetContent kBody = [](Region&) { return 120.0f; };

struct Shown {
  DialogSheetResult result;
};

// The returned function holds references to both arguments, so they must outlive the frames that
// run it.
KitContext::BuildFn show(const DialogSheet& s, Shown& out) {
  return [&s, &out](Region& root) { out.result = dialog_sheet_show(s, root, kBody); };
}

// One point on the backdrop near the top left corner, one in the middle of the screen, where the
// sheet stands.
constexpr Vec2 kOutside{40.0f, 40.0f};
constexpr Vec2 kCentre{590.0f, 380.0f};

TEST(DialogSheetInput, FirstFrameDragOutAndBackdropClick) {
  OverlayFixture fx;
  const DialogSheet s = sheet_of("sheet");
  Shown shown;
  fx.click(kOutside, show(s, shown));
  EXPECT_FALSE(shown.result.close_requested);  // nothing in the first frame
  fx.frame(show(s, shown));
  ASSERT_TRUE(shown.result.rect.contains(kCentre));

  // Press inside, drag out, release on the backdrop.
  fx.frame({PointerMovedEvent{kCentre}, pointer_press(kCentre)}, show(s, shown));
  EXPECT_FALSE(shown.result.close_requested);
  // The release is on the backdrop but the press was not, so this is no click on it. Otherwise
  // selecting text and letting go outside would close the sheet.
  fx.frame({PointerMovedEvent{kOutside}, pointer_release(kOutside)}, show(s, shown));
  EXPECT_FALSE(shown.result.close_requested);

  // One click of the backdrop closes.
  fx.click(kOutside, show(s, shown));
  EXPECT_TRUE(shown.result.close_requested);
}

TEST(DialogSheetInput, EscapeSparesPopupsAndClosesOnlyTheTopmost) {
  OverlayFixture fx;
  const DialogSheet a = sheet_of("a");
  const DialogSheet b = sheet_of("b");
  Shown sa;
  Shown sb;
  // The sheet shown last is the topmost, so b gets Escape and a must not see it.
  const auto both = [&](Region& root) {
    sa.result = dialog_sheet_show(a, root, kBody);
    sb.result = dialog_sheet_show(b, root, kBody);
  };
  fx.frame(both);
  fx.frame(both);
  fx.frame({press(Key::Escape)}, both);
  EXPECT_FALSE(sa.result.close_requested);
  EXPECT_TRUE(sb.result.close_requested);

  Shown one;
  fx.frame({press(Key::Escape)}, [&](Region& root) {
    // The popup is opened ahead of the sheet in the same build, so the sheet finds it open and
    // leaves Escape to it.
    open_imgui_popup("select-list");
    one.result = dialog_sheet_show(a, root, kBody);
  });
  EXPECT_FALSE(one.result.close_requested);
}

TEST(DialogSheetInput, AClosedSheetStopsBlockingFromTheNextFrame) {
  OverlayFixture fx;
  const DialogSheet s = sheet_of("sheet");
  const Rect button{{20.0f, 20.0f}, {120.0f, 48.0f}};
  const Vec2 on_button{60.0f, 30.0f};
  bool clicked = false;
  const auto behind = [&](Region& root) {
    clicked = components::overlay_button(root, "behind", button.min,
                                         components::overlay_kit_button("Behind", components::ButtonVariant::secondary,
                                                                        theme::SizeVariant::medium))
                  .clicked;
  };
  Shown shown;
  const auto with_sheet = [&](Region& root) {
    behind(root);
    shown.result = dialog_sheet_show(s, root, kBody);
  };
  fx.frame(with_sheet);
  fx.frame(with_sheet);
  // The button is built before the sheet and lies under the pointer, yet the click must not reach
  // it.
  fx.click(on_button, [&](Region& root) {
    behind(root);
    dialog_sheet_show(s, root, kBody);
  });
  EXPECT_FALSE(clicked);  // the sheet holds the pointer
  // One frame without the sheet has to pass before the button can take the pointer again.
  fx.frame(behind);       // the caller stops showing it
  fx.click(on_button, behind);
  EXPECT_TRUE(clicked);
}

// Gives -1 for an empty list, so that no vertices found differs from vertices with alpha 0.
int max_of(const std::vector<int>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

TEST(DialogSheetDraw, SurfaceAlphaFadesFillAndTextAndSkipEntranceIsOpaqueAtOnce) {
  // The body writes a line in a colour nothing else uses.
  const primitives::Colour ink = primitives::premultiply(1, 2, 3, 255);
  const SheetContent body = [&](Region& r) {
    components::overlay_text(r, r.rect().min, "Body text", 13.0f, ink);
    return 120.0f;
  };
  // Skipping the entrance costs an extra pass in the first frame, hence 2 passes against 1.
  for (bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skip_entrance" : "entrance");
    OverlayFixture fx;
    DialogSheet s = sheet_of("sheet");
    s.skip_entrance = skip;
    primitives::Colour raised{};
    Rect panel;
    std::vector<int> fill;
    std::vector<int> text;
    // Runs after the build and uses the raised colour and panel rectangle the build has just
    // written. The fill is searched 1 beyond the panel, to take in vertices on its edge.
    const auto present = [&](const ImDrawData& data) {
      fill = vertex_alphas(data, raised, panel.expanded(1.0f));
      text = vertex_alphas(data, ink, panel);
    };
    const auto build = [&](Region& root) {
      raised = theme::theme_tokens_for(root.ctx()).raised;
      panel = dialog_sheet_show(s, root, body).rect;
    };
    const auto r = fx.frame({}, build, present);
    EXPECT_EQ(r.passes, skip ? 2 : 1);
    // A transparent sheet still emits its vertices. Checking for them first makes an alpha of 0
    // mean invisible and not absent.
    ASSERT_FALSE(fill.empty());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(max_of(fill), skip ? 255 : 0);
    EXPECT_EQ(max_of(text), skip ? 255 : 0);
    if (skip) continue;
    // One frame (1/60 s) into the entrance the surface stands at
    // 1 - (1 - (1/60) / 0.13)^3 of its opacity, text as much as the fill.
    fx.frame({}, build, present);
    // t is about 0.128, so the opacity is 1 - 0.872^3, about 0.337, which is an alpha of 86 out of
    // 255.
    const double t = (1.0 / 60.0) / 0.13;
    const int expected = static_cast<int>(std::lround(255.0 * (1.0 - std::pow(1.0 - t, 3.0))));
    EXPECT_NEAR(max_of(fill), expected, 1);
    EXPECT_NEAR(max_of(text), expected, 1);
  }
}

TEST(DialogSheetBody, ATallBodyScrollsWithTheWheelWithinItsContent) {
  OverlayFixture fx;
  DialogSheet s = sheet_of("sheet");
  s.skip_entrance = true;  // in place from the first frame
  float body_top = 0.0f;
  // The body notes where its region starts. Scrolling moves that start upwards, so body_top shows
  // the scroll position.
  const SheetContent tall = [&](Region& r) {
    body_top = r.rect().min.y;
    return 2000.0f;
  };
  Shown shown;
  const auto build = [&](Region& root) { shown.result = dialog_sheet_show(s, root, tall); };
  fx.frame(build);
  fx.frame(build);
  const float resting = body_top;
  // The sheet keeps to the screen; the body is cut to it.
  EXPECT_LE(shown.result.rect.height(), 760.0f - 2.0f * 24.0f);
  const Vec2 over_body{590.0f, 380.0f};
  fx.frame({PointerMovedEvent{over_body}, WheelEvent{{0.0f, -2.0f}, WheelUnit::lines, {}}}, build);
  // Two lines moved the body by 80, so a line is worth 40.
  EXPECT_FLOAT_EQ(body_top, resting - 80.0f);
  // Far past the end: held at content height minus the view.
  fx.frame({WheelEvent{{0.0f, -1000.0f}, WheelUnit::lines, {}}}, build);
  // The view is the sheet without 22 and 20 of its height. A sheet of the full 712 leaves 670, so
  // the body can scroll 2000 - 670 = 1330.
  const float view = shown.result.rect.height() - 22.0f - 20.0f;
  EXPECT_NEAR(resting - body_top, 2000.0f - view, 1.0f);
  // A wheel away from the body leaves it.
  const float before = body_top;
  // The body is at its end, so an upward wheel would move it if it got through. That makes this a
  // real test of the pointer's position.
  fx.frame({PointerMovedEvent{{10.0f, 10.0f}}, WheelEvent{{0.0f, 3.0f}, WheelUnit::lines, {}}}, build);
  EXPECT_FLOAT_EQ(body_top, before);
}

TEST(DialogSheetFooter, FirstFrameAssumes58AndAMeasuredFooterIsStored) {
  OverlayFixture fx;
  const DialogSheet s = sheet_of("sheet");
  const SheetContent tall_footer = [](Region&) { return 44.0f; };
  fx.frame([&](Region& root) {
    // Asked before the sheet has been shown, so there is no measurement yet and 58 is assumed.
    EXPECT_FLOAT_EQ(sheet_footer_height(root.ctx(), s.id, true), 58.0f);
    dialog_sheet_show(s, root, kBody, &tall_footer);
  });
  fx.frame([&](Region& root) {
    // The first frame stored the measured footer: 44 of content, 13 above and below, and 1 more,
    // 71 in all. Without a footer the answer is 0, even though a height is stored for this id.
    EXPECT_FLOAT_EQ(sheet_footer_height(root.ctx(), s.id, true), 13.0f + 44.0f + 13.0f + 1.0f);
    EXPECT_FLOAT_EQ(sheet_footer_height(root.ctx(), s.id, false), 0.0f);
  });
}

}  // namespace
}  // namespace orvix_kit::testing

#include <gtest/gtest.h>

#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/dialogs/surface/sheet.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "overlay_fixture.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::dialogs::surface;

DialogSheet sheet_of(const char* name) {
  DialogSheet s;
  s.id = kit_id(name);
  s.width = 400.0f;
  s.close_label = "Close";
  return s;
}

const SheetContent kBody = [](Region&) { return 120.0f; };

struct Shown {
  DialogSheetResult result;
};

KitContext::BuildFn show(const DialogSheet& s, Shown& out) {
  return [&s, &out](Region& root) { out.result = dialog_sheet_show(s, root, kBody); };
}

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
  fx.click(on_button, [&](Region& root) {
    behind(root);
    dialog_sheet_show(s, root, kBody);
  });
  EXPECT_FALSE(clicked);  // the sheet holds the pointer
  fx.frame(behind);       // the caller stops showing it
  fx.click(on_button, behind);
  EXPECT_TRUE(clicked);
}

bool has_opaque_vertex(const ImDrawData& data, ImU32 colour) {
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList* list = data.CmdLists[l];
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (v.col == colour) return true;
    }
  }
  return false;
}

TEST(DialogSheetDraw, SkipEntranceIsOpaqueInItsFirstFrame) {
  for (bool skip : {true, false}) {
    OverlayFixture fx;
    DialogSheet s = sheet_of("sheet");
    s.skip_entrance = skip;
    bool opaque = false;
    ImU32 raised = 0;
    const auto r = fx.frame(
        {},
        [&](Region& root) {
          raised = primitives::to_imgui_u32(theme::theme_tokens_for(root.ctx()).raised);
          dialog_sheet_show(s, root, kBody);
        },
        [&](const ImDrawData& data) { opaque = has_opaque_vertex(data, raised); });
    EXPECT_EQ(opaque, skip);
    EXPECT_EQ(r.passes, skip ? 2 : 1);
  }
}

TEST(DialogSheetFooter, FirstFrameAssumes58AndAMeasuredFooterIsStored) {
  OverlayFixture fx;
  const DialogSheet s = sheet_of("sheet");
  const SheetContent tall_footer = [](Region&) { return 44.0f; };
  fx.frame([&](Region& root) {
    EXPECT_FLOAT_EQ(sheet_footer_height(root.ctx(), s.id, true), 58.0f);
    dialog_sheet_show(s, root, kBody, &tall_footer);
  });
  fx.frame([&](Region& root) {
    EXPECT_FLOAT_EQ(sheet_footer_height(root.ctx(), s.id, true), 13.0f + 44.0f + 13.0f + 1.0f);
    EXPECT_FLOAT_EQ(sheet_footer_height(root.ctx(), s.id, false), 0.0f);
  });
}

}  // namespace
}  // namespace orvix_kit::testing

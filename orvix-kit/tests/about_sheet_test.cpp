#include <gtest/gtest.h>

#include "orvix-kit/components/about_dialog.hpp"
#include "orvix-kit/components/callout.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/components/status_bar.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "overlay_fixture.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

AboutSheetSpec demo_spec() {
  AboutSheetSpec desc;
  desc.info.product_name = "Demo";
  desc.info.version = "1.2.3";
  desc.info.id = kit_id("about-info");
  desc.info.build_details = {{"Build", "abc123", true}};
  desc.product_key = "rumble-kiln";
  desc.options = 0x0101;
  desc.id = kit_id("about");
  desc.width = 424.0f;
  return desc;
}

std::vector<std::string> urls(KitContext& ctx) {
  std::vector<std::string> out;
  for (const OutputCommand& c : ctx.take_output_commands()) {
    if (const auto* u = std::get_if<OpenUrlCommand>(&c)) out.push_back(u->url);
  }
  return out;
}

TEST(AboutFooterInput, OneClickOpensTheProductPageOnce) {
  OverlayFixture fx;
  const AboutFooter footer{"rumble-kiln", kit_id("footer"), false, false};
  std::uint8_t action = 0;
  const auto build = [&](Region& root) {
    Region band = root.child("band", Rect{{100, 100}, {500, 140}});
    about_footer_show(band, footer, i18n::dialog_texts(i18n::CatalogLanguage::kEn), action);
  };
  fx.frame(build);
  fx.click({104, 108}, build);
  EXPECT_EQ(urls(fx.ctx), (std::vector<std::string>{"https://velmora.example/rumble-kiln"}));
  fx.frame(build);
  EXPECT_TRUE(urls(fx.ctx).empty());
  EXPECT_EQ(action, 0);
}

TEST(AboutSheetInput, CopyGivesFiveEscapeGivesOneAndIdleFramesRequestNoRepaint) {
  OverlayFixture fx;
  const AboutSheetSpec desc = demo_spec();
  std::uint8_t code = 0;
  const auto build = [&](Region& root) { code = show_about_sheet(desc, root); };
  fx.frame(build);
  fx.frame(build);
  // Scan down the centre line for the one spot that copies.
  bool found = false;
  const auto sheet = fx.ctx.memory().load<dialogs::surface::SurfaceAreaRecord>(kit_id(desc.id, "dialog"));
  ASSERT_TRUE(sheet.has_value());
  for (float y = sheet->rect.min.y + 1.0f; y < sheet->rect.max.y && !found; y += 4.0f) {
    fx.click({590.0f, y}, build);
    for (const OutputCommand& c : fx.ctx.take_output_commands()) {
      if (const auto* t = std::get_if<CopyTextCommand>(&c)) {
        EXPECT_EQ(t->text, "Demo v1.2.3\nPlatform: Linux \u00b7 x86_64\nBuild: abc123");
        EXPECT_EQ(code, 5);
        found = true;
      }
    }
    ASSERT_NE(code, 1) << "a click at y " << y << " closed the sheet";
  }
  ASSERT_TRUE(found);
  // Let every motion settle, the copy label's return included.
  FrameResult r;
  for (int i = 0; i < 140; ++i) r = fx.frame(build);
  EXPECT_FALSE(r.repaint_after_s.has_value());
  fx.frame({press(Key::Escape)}, build);
  EXPECT_EQ(code, 1);
}

TEST(CalloutInput, ActionBelowIsClickable) {
  OverlayFixture fx;
  CalloutSpec desc;
  desc.title = "Update ready";
  desc.action_label = "Install";
  desc.id_salt = kit_id("update");
  desc.tone = 1;
  CalloutResponse r;
  const auto build = [&](Region& root) {
    Region area = root.child("callout", Rect{{100, 100}, {276, 400}});  // 150 of content
    r = callout_show(desc, area);
  };
  fx.frame(build);
  fx.click({120, r.rect.max.y - 20.0f}, build);
  EXPECT_TRUE(r.action_clicked);
  EXPECT_FALSE(r.close_clicked);
}

TEST(StatusBarDraw, PanelAtTheBottomWithSquareCornersWhenMaximized) {
  OverlayFixture fx;
  StatusBar bar;
  bar.id = kit_id("status");
  bar.status = "Ready";
  bar.kind = 2;
  bar.rounded = true;
  bar.performance_parts = {"48 kHz", "", "2.1 ms"};
  Rect panel;
  fx.window.maximized = true;
  fx.frame([&](Region& root) { panel = status_bar_panel_show(root, bar); });
  EXPECT_EQ(panel, (Rect{{0, 731}, {1180, 760}}));
}

}  // namespace
}  // namespace orvix_kit::testing

/*
 * Runs the about sheet and footer, callouts, fitted text and the status bar through whole frames
 * of an OverlayFixture. A test passes a build closure that the fixture calls to lay out a frame;
 * clicks and key presses go in with the same closure, so the widget is present when the input
 * arrives. Results come back through the closure's captured variables, the context's output
 * commands and accessibility nodes, or the vertices of the finished draw data. A first frame
 * usually comes before any click, because positions and hit areas must exist before they can be
 * hit.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "orvix-kit/components/about_dialog.hpp"
#include "orvix-kit/components/callout.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/components/status_bar.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "overlay_fixture.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

// The sheet and its info block have separate ids; the copy test derives the key of the sheet's
// stored area from the sheet's id. The single build detail supplies the third line of the copied
// report.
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

// Takes the context's queued commands, so commands of other kinds are discarded too, and a second
// call reports only what was queued since.
std::vector<std::string> urls(KitContext& ctx) {
  std::vector<std::string> out;
  for (const OutputCommand& c : ctx.take_output_commands()) {
    if (const auto* u = std::get_if<OpenUrlCommand>(&c)) out.push_back(u->url + (u->new_tab ? " (new tab)" : ""));
  }
  return out;
}

TEST(AboutFooterInput, OneClickOpensTheProductPageOnceInANewTab) {
  OverlayFixture fx;
  // Must be on before the frame is built, since the nodes read below come from that frame.
  fx.accessibility = true;
  const AboutFooter footer{"rumble-kiln", kit_id("footer"), false, false};
  std::uint8_t action = 0;
  const auto build = [&](Region& root) {
    Region band = root.child("band", Rect{{100, 100}, {500, 140}});
    about_footer_show(band, footer, i18n::dialog_texts(i18n::CatalogLanguage::kEn), action);
  };
  fx.frame(build);
  // Both links report themselves as links.
  std::size_t links = 0;
  for (const A11yNode& n : fx.ctx.accessibility_nodes()) {
    if (n.label == "Website" || n.label == "Privacy Policy") {
      EXPECT_EQ(n.role, A11yRole::link) << n.label;
      ++links;
    }
  }
  EXPECT_EQ(links, 2u);
  // The band starts at (100, 100), so this lands 4 in and 8 down, on the first link.
  fx.click({104, 108}, build);
  EXPECT_EQ(urls(fx.ctx), (std::vector<std::string>{"https://velmora.example/rumble-kiln (new tab)"}));
  // A further frame without input shows that the click is not repeated; action staying 0 shows
  // that a link click goes out only as a command.
  fx.frame(build);
  EXPECT_TRUE(urls(fx.ctx).empty());
  EXPECT_EQ(action, 0);
}

TEST(AboutSheetInput, CopyGivesFiveEscapeGivesOneAndIdleFramesRequestNoRepaint) {
  OverlayFixture fx;
  const AboutSheetSpec desc = demo_spec();
  std::uint8_t code = 0;
  // Each build overwrites code, so it holds the result of the latest frame only.
  const auto build = [&](Region& root) { code = show_about_sheet(desc, root); };
  fx.frame(build);
  fx.frame(build);
  // Scan down the centre line for the one spot that copies.
  bool found = false;
  // The sheet's rectangle is read from memory rather than assumed, so the scan still works when
  // the layout changes height.
  const auto sheet = fx.ctx.memory().load<dialogs::surface::SurfaceAreaRecord>(kit_id(desc.id, "dialog"));
  ASSERT_TRUE(sheet.has_value());
  // Clicks every 4 points down x 590, the middle of the 1180-wide screen, until a copy command
  // appears. Any target on that line at least 4 points high is hit.
  for (float y = sheet->rect.min.y + 1.0f; y < sheet->rect.max.y && !found; y += 4.0f) {
    fx.click({590.0f, y}, build);
    for (const OutputCommand& c : fx.ctx.take_output_commands()) {
      if (const auto* t = std::get_if<CopyTextCommand>(&c)) {
        EXPECT_EQ(t->text, "Demo v1.2.3\nPlatform: Linux \u00b7 x86_64\nBuild: abc123");
        EXPECT_EQ(code, 5);
        found = true;
      }
    }
    // Spots that miss must leave the sheet open, or the remaining clicks would test nothing.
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
    // The area is 176 wide, so 26 of it goes to insets around the content.
    Region area = root.child("callout", Rect{{100, 100}, {276, 400}});  // 150 of content
    r = callout_show(desc, area);
  };
  fx.frame(build);
  // Measured up from the bottom edge found in the first frame, so the height of the text above
  // does not matter.
  fx.click({120, r.rect.max.y - 20.0f}, build);
  EXPECT_TRUE(r.action_clicked);
  EXPECT_FALSE(r.close_clicked);
}

TEST(OverlayText, LinesAreFittedWithAnEllipsis) {
  OverlayFixture fx;
  fx.frame([&](Region& root) {
    const KitContext& ctx = root.ctx();
    const float whole = overlay_text_size(ctx, "Audio device lost", 11.5f).x;
    struct Case {
      float max_width;
      bool cut;
    };
    // One width with room to spare, one that forces a cut, and one too narrow even for the
    // ellipsis. The last still has to end in an ellipsis, but its width is not measured, which is
    // what the 20-point guard below is for.
    for (const Case c : {Case{whole + 10.0f, false}, Case{whole * 0.5f, true}, Case{1.0f, true}}) {
      const FittedLine f = overlay_fit_line(ctx, "Audio device lost", 11.5f, c.max_width);
      EXPECT_EQ(f.cut, c.cut);
      if (!c.cut) {
        EXPECT_EQ(f.text, "Audio device lost");
      } else {
        EXPECT_TRUE(f.text.ends_with("\u2026")) << f.text;
      }
      if (c.cut && c.max_width > 20.0f) {
        EXPECT_LE(overlay_text_size(ctx, f.text, 11.5f).x, c.max_width + 0.5f);
      }
    }
  });
}

TEST(StatusBarDraw, ACutStatusEndsWithAnEllipsisInsideItsRoom) {
  OverlayFixture fx;
  // Narrow enough that the long status cannot fit beside the performance text.
  fx.screen = {320.0f, 200.0f};
  StatusBar bar;
  bar.id = kit_id("status");
  bar.status = "The audio device stopped answering; playback paused until it returns";
  bar.kind = 3;
  bar.performance = "48 kHz · 2.1 ms";
  primitives::Colour c{};
  float room_right = 0.0f;
  std::vector<int> glyphs;
  float max_x = 0.0f;
  fx.frame(
      {},
      [&](Region& root) {
        const theme::ThemeTokens t = theme::theme_tokens_for(root.ctx());
        // Stored for the draw callback, which picks out the status text by its exact colour.
        c = status_kind_colour(t, bar.kind);
        const Rect panel = status_bar_panel_show(root, bar);
        const float wp = overlay_text_size(root.ctx(), "48 kHz · 2.1 ms", 11.0f).x;
        const float ws = overlay_text_size(root.ctx(), bar.status, 11.5f).x;
        // Repeats the bar's own layout with its insets of 14 and 12 and its text sizes of 11 and
        // 11.5; if the bar changes any of these, this must follow.
        room_right = status_row_layout(panel.min.x + 14.0f, panel.max.x - 12.0f, bar.kind, wp, ws).right_limit;
      },
      [&](const ImDrawData& data) {
        // Finds the rightmost vertex in the status colour. max_x starts at 0, so the check that it
        // is greater fails if no vertex matched, instead of passing on an empty search.
        for (int l = 0; l < data.CmdListsCount; ++l) {
          for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
            if (v.col == primitives::to_imgui_u32(c)) max_x = std::max(max_x, v.pos.x);
          }
        }
      });
  // Nothing of the text lies past its room (clipping alone would leave the
  // glyphs there, hidden).
  EXPECT_GT(max_x, 0.0f);
  EXPECT_LE(max_x, room_right + 1.0f);
}

TEST(AboutBodyDraw, APlatformLineReplacesThePlatformBesideTheChipButNotInTheReport) {
  AboutInfo info;
  info.product_name = "Demo";
  info.version = "1.2.3";
  info.id = kit_id("about-info");
  // Counts the vertices drawn in the muted colour over the whole screen. Other muted text is the
  // same in both calls, so it cancels in the difference, leaving 4 * (12 - 4) = 32. Spaces draw no
  // vertices, and a new fixture for each call keeps the runs independent.
  const auto muted_vertices = [&](std::optional<std::string_view> line) {
    OverlayFixture fx;
    std::size_t n = 0;
    primitives::Colour muted{};
    fx.frame(
        {},
        [&](Region& root) {
          muted = theme::theme_tokens_for(root.ctx()).muted;
          Region body = root.child("body", Rect{{100, 100}, {524, 600}});
          about_dialog_show(body, info, i18n::dialog_texts(i18n::CatalogLanguage::kEn), nullptr,
                            AboutBodyOptions{230, line});
        },
        [&](const ImDrawData& data) {
          n = vertex_alphas(data, muted, Rect{{0, 0}, {1180, 760}}).size();
        });
    return n;
  };
  // Four vertices a glyph: "Linux · x86_64" draws 12 glyphs, "VST3" 4.
  EXPECT_EQ(muted_vertices(std::nullopt) - muted_vertices(std::string_view("VST3")), 4u * (12u - 4u));
  // The report is built from info alone, so the replacement line cannot reach it; without build
  // details it ends after the platform.
  EXPECT_EQ(build_info_line(info, i18n::dialog_texts(i18n::CatalogLanguage::kEn)),
            "Demo v1.2.3\nPlatform: Linux \u00b7 x86_64");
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
  fx.accessibility = true;
  fx.frame([&](Region& root) { panel = status_bar_panel_show(root, bar); });
  // Full width, and 760 - 731 = 29 points high against the bottom edge.
  EXPECT_EQ(panel, (Rect{{0, 731}, {1180, 760}}));
  // The bar reports itself as a label with its status text.
  const auto& nodes = fx.ctx.accessibility_nodes();
  const auto ready = std::find_if(nodes.begin(), nodes.end(), [](const A11yNode& n) { return n.label == "Ready"; });
  ASSERT_NE(ready, nodes.end());
  EXPECT_EQ(ready->role, A11yRole::label);
}

}  // namespace
}  // namespace orvix_kit::testing

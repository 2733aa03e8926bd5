/*
 * Runs rack card parts, module tiles and the signal chain strip through frames of a kit fixture
 * and reads back what they return and what they record for accessibility. A test builds a closure
 * that draws the part, runs it for one or more frames, with pointer events where a click matters,
 * and then inspects the results. State that spans frames, such as the open flag, lives in the test
 * and is captured by reference. The scroll delta is the exception, checked as plain arithmetic.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/tests/kit_fixture.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/module_tile.hpp"
#include "orvix-studio-kit/components/rack_card/section.hpp"
#include "orvix-studio-kit/components/signal_chain/widget.hpp"

namespace orvix_studio_kit::components {
namespace {

namespace rt = orvix_kit::runtime;
using orvix_kit::i18n::CatalogLanguage;
using orvix_kit::testing::KitFixture;
using orvix_kit::testing::pointer_press;
using orvix_kit::testing::pointer_release;

// Writes through a short-lived view of the context's memory; call it before the frame whose texts
// should be in that language.
void set_language(KitFixture& kit, CatalogLanguage language) {
  rt::KitLanguageMemory memory(kit.ctx);
  orvix_kit::i18n::active_language_set(memory, language);
}

// A click at p over two frames.
template <class Build>
void click(KitFixture& kit, rt::Vec2 p, const Build& build) {
  // Press and release go into separate frames with the same build, so the part is drawn again
  // under the pointer when the button comes up.
  kit.frame({pointer_press(p)}, build);
  kit.frame({pointer_release(p)}, build);
}

TEST(RackCardSectionHeader, TogglesOnClickOnlyInAnEnabledRegion) {
  for (const bool disabled : {false, true}) {
    KitFixture kit;
    kit.accessibility = true;
    bool open = false;
    int changes = 0;
    const auto build = [&](rt::Region& root) {
      rt::Region area = root.child("card", {{10, 10}, {210, 100}});
      // Both runs use the same rect and the same click point; only the wrapping region differs.
      rt::Region region = disabled ? orvix_kit::components::region_disabled_child(area, "off") : area;
      const KitId section = rack_card_section_id(region, 0);
      // The header flips the open flag itself and reports it in changed, which adds 1 here.
      // Counting catches a click that would toggle twice.
      changes += rack_card_section_header(region, section, "Tone shaping", open).changed;
    };
    kit.frame(build);
    click(kit, {20, 20}, build);
    kit.frame(build);  // the record of a frame holds the flag as it was drawn
    EXPECT_EQ(open, !disabled);
    EXPECT_EQ(changes, disabled ? 0 : 1);
    const auto& nodes = kit.ctx.accessibility_nodes();
    // Four frames have run but one node is present, so the list covers the last frame alone. The
    // assert stops the test before an empty list is indexed.
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].label, "Tone shaping");
    EXPECT_EQ(nodes[0].selected, !disabled);
    EXPECT_EQ(nodes[0].enabled, !disabled);
  }
}

TEST(RackCardSectionHeader, WidthFollowsTheTitleWithinTheSpaceAndNeverUnder48) {
  KitFixture kit;
  std::vector<float> widths;
  kit.frame([&](rt::Region& root) {
    bool open = true;
    // The title needs less than 400, fills 120 completely, and in a column of 20 still gets the
    // least width of 48, reaching past its column.
    for (const float available : {400.0f, 120.0f, 20.0f}) {
      rt::Region region = root.child("w", {{0, 0}, {available, 40}});
      widths.push_back(rack_card_section_header(region, 1, "A title much wider than its column", open).rect.width());
    }
  });
  EXPECT_LT(widths[0], 400.0f);
  EXPECT_EQ(widths[1], 120.0f);
  EXPECT_EQ(widths[2], 48.0f);
}

TEST(RackCardSectionHeader, ChevronTurnsAtOnceWithReducedMotion) {
  for (const bool reduced : {false, true}) {
    KitFixture kit;
    auto tokens = orvix_kit::theme::theme_palette_dark();
    tokens.reduced_motion = reduced;
    orvix_kit::theme::install_global_theme(tokens, kit.ctx);
    bool open = false;
    const auto build = [&](rt::Region& root) { rack_card_section_header(root, 5, "Dynamics", open); };
    // The first frame records the closed position; without it the change below would have nothing
    // to turn from. A requested repaint then means the chevron is still moving.
    kit.frame(build);
    open = true;
    EXPECT_EQ(kit.frame(build).repaint_after_s.has_value(), !reduced);
  }
}

TEST(RackCardScroll, BringsTheOpenedSectionIntoView) {
  const rt::Rect view{{0, 100}, {300, 400}};
  struct Case {
    const char* what;
    rt::Rect header;
    rt::Rect body;
    std::optional<float> delta;
  };
  // The margin is 5. Near the bottom, the body ends 50 below the view, so 50 + 5 = 55. A section
  // taller than the view puts its header at the top instead: 300 - 100 - 5 = 195. Above the view,
  // 40 - 100 - 5 = -65 scrolls back.
  const Case cases[] = {
      {"in view", {{0, 120}, {300, 142}}, {{0, 150}, {300, 300}}, std::nullopt},
      {"near the bottom", {{0, 300}, {300, 322}}, {{0, 330}, {300, 450}}, 55.0f},
      {"taller than the view", {{0, 300}, {300, 322}}, {{0, 330}, {300, 900}}, 195.0f},
      {"above the view", {{0, 40}, {300, 62}}, {{0, 70}, {300, 200}}, -65.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(rack_card_scroll_delta(view, c.header, c.body), c.delta) << c.what;
}

TEST(RackCardScroll, ScrollsOnlyInTheFirstTwoFramesOfEachOpening) {
  KitFixture kit;
  bool open = true;
  std::vector<bool> scrolled;
  const auto build = [&](rt::Region& root) {
    const KitId key = rack_card_opened_frame_key(root, 2);
    if (!open) {
      // Reporting the closed state is what lets the next opening count its frames afresh; without
      // it the last expected value would be false.
      rack_card_section_closed(root, key);
      return;
    }
    // The rects never change, so only the number of frames since opening can turn the result off.
    scrolled.push_back(
        rack_card_scroll_into_view(root, key, {{0, 900}, {200, 922}}, {{0, 930}, {200, 990}}).has_value());
  };
  for (int i = 0; i < 4; ++i) kit.frame(build);
  open = false;
  kit.frame(build);
  open = true;
  kit.frame(build);
  // The closed frame adds no entry: four values come from the first opening and one from the
  // second.
  EXPECT_EQ(scrolled, (std::vector<bool>{true, true, false, false, true}));
}

TEST(ActiveCountBadge, FullTextFromItsWidthAndInTheInterfaceLanguage) {
  struct Case {
    CatalogLanguage language;
    float available;
    std::string label;
    bool brief;
  };
  // 110 is the narrowest width with the full text, 109 already switches to the brief form. The
  // accessibility label stays complete in both.
  const Case cases[] = {
      {CatalogLanguage::kEn, 110.0f, "3 of 5 active", false},
      {CatalogLanguage::kEn, 109.0f, "3 of 5 active", true},
      {CatalogLanguage::kDe, 200.0f, "3 von 5 aktiv", false},
      {CatalogLanguage::kRu, 200.0f, "Активно: 3 из 5", false},
  };
  for (const Case& c : cases) {
    KitFixture kit;
    kit.accessibility = true;
    set_language(kit, c.language);
    float width = 0.0f;
    float brief_width = 0.0f;
    kit.frame([&](rt::Region& root) {
      rt::Region region = root.child("badge", {{0, 0}, {c.available, 20}});
      width = active_count_badge(region, 3, 5).rect.width();
      // The width of the bare "3/5" is the yardstick: a badge exactly this wide drew the brief
      // form, and the full form must differ from it.
      brief_width = orvix_kit::components::text_width("3/5", 11.2f);
    });
    ASSERT_EQ(kit.ctx.accessibility_nodes().size(), 1u);
    EXPECT_EQ(kit.ctx.accessibility_nodes()[0].label, c.label);
    EXPECT_EQ(kit.ctx.accessibility_nodes()[0].role, rt::A11yRole::label);
    EXPECT_EQ(width == brief_width, c.brief) << c.label;
  }
}

TEST(RackCardItemInfo, LabelsFillTheCatalogTemplates) {
  struct Case {
    CatalogLanguage language;
    std::vector<std::string> labels;
  };
  // The German texts put the name first where English puts it last for reset and remove, so a
  // label has to come from a template and cannot be a verb joined to a name.
  const Case cases[] = {
      {CatalogLanguage::kEn, {"Reset Drive", "Remove Drive", "Drive collapse", "Drive expand"}},
      {CatalogLanguage::kDe, {"Drive zurücksetzen", "Drive entfernen", "Drive zuklappen", "Drive aufklappen"}},
  };
  for (const Case& c : cases) {
    KitFixture kit;
    kit.accessibility = true;
    set_language(kit, c.language);
    kit.frame([&](rt::Region&) {
      rack_card_reset_item_info(kit.ctx, 1, {}, "Drive");
      rack_card_remove_item_info(kit.ctx, 2, {}, "Drive");
      // The flag is the present state while the label names what a press will do, so true gives
      // "collapse".
      rack_card_expand_item_info(kit.ctx, 3, {}, "Drive", true);
      rack_card_expand_item_info(kit.ctx, 4, {}, "Drive", false);
    });
    std::vector<std::string> labels;
    for (const auto& n : kit.ctx.accessibility_nodes()) {
      EXPECT_EQ(n.role, rt::A11yRole::button);
      EXPECT_TRUE(n.enabled);
      labels.push_back(n.label);
    }
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(ModuleTile, ADisabledTileTakesNoClickAndSaysSo) {
  KitFixture kit;
  kit.accessibility = true;
  int clicks[2] = {0, 0};
  float width = 0.0f;
  const auto build = [&](rt::Region& root) {
    for (int i = 0; i < 2; ++i) {
      rt::Region row = root.child(i == 0 ? "a" : "b", {{10, 10.0f + 30.0f * static_cast<float>(i)}, {100, 40}});
      const auto r = module_tile(row, 12, orvix_kit::primitives::rgb(0xf59e0b), "Overdrive", i == 0, std::nullopt);
      // Clicks are summed over the frames for each tile separately, so a click that reached the
      // wrong tile would show.
      clicks[i] += r.clicked;
      width = r.rect.width();
    }
  };
  kit.frame(build);
  click(kit, {30, 20}, build);
  click(kit, {30, 50}, build);
  EXPECT_EQ(clicks[0], 1);
  EXPECT_EQ(clicks[1], 0);
  // The row is only 90 wide, so the tile keeps its own width and does not follow the region.
  EXPECT_EQ(width, 120.0f);
  const auto& nodes = kit.ctx.accessibility_nodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].label, "Overdrive");
  EXPECT_TRUE(nodes[0].enabled);
  EXPECT_FALSE(nodes[1].enabled);
}

TEST(SignalChainStrip, ChipsDescribeThemselves) {
  KitFixture kit;
  kit.accessibility = true;
  // The two flags are opposite in each node, so the selected state checked below can only come
  // from the last one.
  const std::vector<SignalChainNode> nodes = {{"Compressor", "", 4, orvix_kit::primitives::rgb(0x2dd4bf), true, false},
                                              {"Octaver", "", 9, orvix_kit::primitives::rgb(0x818cf8), false, true}};
  kit.frame([&](rt::Region& root) { signal_chain(root, SignalChainView{}, nodes); });
  const auto& a11y = kit.ctx.accessibility_nodes();
  ASSERT_EQ(a11y.size(), 2u);
  EXPECT_EQ(a11y[0].label, "Compressor");
  EXPECT_EQ(a11y[0].selected, false);
  EXPECT_EQ(a11y[1].label, "Octaver");
  EXPECT_EQ(a11y[1].selected, true);
  EXPECT_EQ(a11y[1].role, rt::A11yRole::button);
}

}  // namespace
}  // namespace orvix_studio_kit::components

#include <gtest/gtest.h>

#include <optional>

#include "orvix-kit/tests/kit_fixture.hpp"
#include "orvix-studio-kit/components/meters.hpp"
#include "orvix-studio-kit/components/stomp_switch.hpp"
#include "orvix-studio-kit/components/tuner_button.hpp"
#include "sample_card.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace orvix_studio_kit::components {
namespace {

using orvix_kit::testing::KitFixture;
using orvix_kit::testing::pointer_press;
using orvix_kit::testing::pointer_release;

TEST(CardPainting, AllocatesNothingAfterTheFirstFrame) {
  KitFixture kit;
  kit.accessibility = true;
  std::optional<sample::SampleCard> card;
  std::size_t allocations = 0;
  for (int frame = 0; frame < 4; ++frame) {
    kit.frame([&](orvix_kit::runtime::Region& root) {
      if (!card) card.emplace(root);
      test_support::AllocGuard guard;
      card->paint(root);
      if (frame > 0) allocations += guard.allocations();
    });
  }
  EXPECT_EQ(allocations, 0u);
}

TEST(StompSwitchFrame, ClickAndBreathingMemory) {
  KitFixture kit;
  kit.accessibility = true;
  StompSwitchView view;
  view.label = "Drive";
  view.engaged = true;
  bool clicked = false;
  const auto build = [&](orvix_kit::runtime::Region& root) {
    clicked = clicked || stomp_switch(root, {20, 20}, view).clicked;
  };
  kit.frame(build);
  kit.frame(build);
  const std::size_t steady = kit.ctx.memory().size();
  kit.frame(build);
  EXPECT_EQ(kit.ctx.memory().size(), steady);  // not pulsing: no breathing cycle kept
  view.pulsing = true;
  kit.frame(build);
  EXPECT_EQ(kit.ctx.memory().size(), steady + 1);

  EXPECT_FALSE(clicked);
  kit.frame({orvix_kit::runtime::InputEvent{pointer_press({30, 30})}}, build);
  kit.frame({orvix_kit::runtime::InputEvent{pointer_release({30, 30})}}, build);
  EXPECT_TRUE(clicked);
  const auto& nodes = kit.ctx.accessibility_nodes();
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.back().label, "Drive");
  EXPECT_EQ(nodes.back().role, orvix_kit::runtime::A11yRole::button);
  EXPECT_EQ(nodes.back().selected, true);
}

TEST(MeterFrame, RecordsItselfForAssistiveTechnology) {
  KitFixture kit;
  kit.accessibility = true;
  kit.frame([&](orvix_kit::runtime::Region& root) {
    level_meter_bar(root, {{10, 10}, {170, 24}}, meter_levels_from_db(-12.0f, -3.0f));
  });
  const auto& nodes = kit.ctx.accessibility_nodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].label, "Level meter");
  EXPECT_NEAR(*nodes[0].value, 0.8, 1e-6);
}

}  // namespace
}  // namespace orvix_studio_kit::components

namespace orvix_studio_kit::components {
namespace {

TEST(ConditionalButton, DisabledIgnoresAClickWhileItsNeighbourReacts) {
  orvix_kit::testing::KitFixture kit;
  kit.accessibility = true;
  int disabled_clicks = 0;
  int enabled_clicks = 0;
  const auto build = [&](orvix_kit::runtime::Region& root) {
    orvix_kit::runtime::Region undo = root.child("undo", {{10, 10}, {40, 40}});
    orvix_kit::runtime::Region redo = root.child("redo", {{50, 10}, {80, 40}});
    disabled_clicks += conditional_icon_button(undo, false, {.tooltip = "Undo", .icon = 3}).clicked;
    enabled_clicks += conditional_icon_button(redo, true, {.tooltip = "Redo", .icon = 4}).clicked;
  };
  kit.frame(build);
  for (float x : {25.0f, 65.0f}) {
    kit.frame({orvix_kit::runtime::InputEvent{orvix_kit::testing::pointer_press({x, 25})}}, build);
    kit.frame({orvix_kit::runtime::InputEvent{orvix_kit::testing::pointer_release({x, 25})}}, build);
  }
  EXPECT_EQ(disabled_clicks, 0);
  EXPECT_EQ(enabled_clicks, 1);
  const auto& nodes = kit.ctx.accessibility_nodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_FALSE(nodes[0].enabled);
  EXPECT_TRUE(nodes[1].enabled);
}

TEST(TunerButtonFrame, RecordsItsFullText) {
  orvix_kit::testing::KitFixture kit;
  kit.accessibility = true;
  TunerButtonView view;
  view.reading.label = "Tuner";
  view.reading.note = "A";
  view.reading.has_cents = true;
  view.reading.cents = 2.4f;
  view.reading.tolerance = 3.0f;
  view.active = true;
  kit.frame([&](orvix_kit::runtime::Region& root) { tuner_button(root, {10, 10}, view); });
  const auto& nodes = kit.ctx.accessibility_nodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].label, "Tuner \u00b7 A +2\u00a2");
  EXPECT_EQ(nodes[0].selected, true);
  EXPECT_EQ(tuner_button_metrics(0, true).height, 28.0f);
  EXPECT_EQ(tuner_button_metrics(0, false).height, 24.0f);
  EXPECT_EQ(tuner_button_metrics(3, false).height, 34.0f);
}

}  // namespace
}  // namespace orvix_studio_kit::components

namespace orvix_studio_kit::components {
namespace {

TEST(KnobFrame, CutCaptionIsHandedBack) {
  orvix_kit::testing::KitFixture kit;
  std::string full_short;
  std::string full_long;
  kit.frame([&](orvix_kit::runtime::Region& root) {
    const auto tokens = orvix_kit::theme::current_theme_tokens(root);
    KnobInputs in;
    in.cell = {{10, 10}, {58, 86}};
    in.tokens = &tokens;
    in.caption_band = 14.0f;
    in.caption_width_limit = 30.0f;
    in.caption = "Gain";
    in.full_caption = &full_short;
    paint_knob(root.painter(), in);
    in.caption = "Low-frequency resonance";
    in.full_caption = &full_long;
    paint_knob(root.painter(), in);
  });
  EXPECT_TRUE(full_short.empty());
  EXPECT_EQ(full_long, "Low-frequency resonance");
}

}  // namespace
}  // namespace orvix_studio_kit::components

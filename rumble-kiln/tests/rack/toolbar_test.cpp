// The rack toolbar on the headless harness: Bypass, Add FX and its popover,
// the all-loaded mark, Reset, expand or collapse all, the active count.
#include <gtest/gtest.h>

#include "orvix-kit/runtime/kit_state.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/rack/toolbar_fixture.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/views/memory_keys.hpp"
#include "rumble-kiln/views/rack/rack_toolbar.hpp"

namespace rumble_kiln::views::rack {
namespace {

namespace rt = orvix_kit::runtime;
namespace act = application::action;
namespace cat = engine::domain::catalogue;
using shell::shell_test::ShellHarness;
using K = cat::ModuleKind;

// The area starts at (10, 10) and not at the origin, so a rect given relative to the region
// instead of the screen would miss the positions the tests expect. Its left edge is x = 10 and its
// right edge x = 710.
constexpr rt::Rect kArea{{10, 10}, {710, 500}};
// The popover's open state lives in kit memory under this key, so the tests can read it and plant
// it without going through the button.
constexpr rt::KitId kOpenKey = rumble_kiln::views::keys::kAddFxOpen;

std::string_view name_of(K kind) { return cat::module_descriptor(kind).display_name; }

// Each test gets a harness of its own, holding the default rack. The accessibility flag is set
// before the first frame because the tests find controls by their accessibility label.
struct Toolbar : ::testing::Test {
  Toolbar() {
    h.accessibility = true;
    h.vm.current_rack = engine::domain::rack::default_rack_state();
  }
  // The model, the UI state and the action list are passed by reference, so a test changes them
  // between calls and sees the effect in the next frame. The height the toolbar returns replaces
  // the one from the frame before.
  void frame(std::vector<rt::InputEvent> events = {}) {
    h.frame(std::move(events), [&](rt::Region& root) {
      rt::Region area = root.child("rack-page", kArea);
      used = draw_rack_toolbar(area, h.vm, h.ui, h.actions);
    });
  }
  // Frames without input let whatever the toolbar carries from one frame to the next catch up
  // before nodes are read.
  void settle() {
    for (int i = 0; i < 3; ++i) frame();
  }
  // A missing label is recorded as a failure and yields a default point, so the test runs on
  // instead of reading an empty optional.
  rt::Vec2 centre_of(std::string_view label) {
    const auto n = h.node(label);
    EXPECT_TRUE(n.has_value()) << label;
    return n ? n->rect.centre() : rt::Vec2{};
  }
  // Press and release; the actions are those of the release frame.
  void click(std::string_view label) {
    // The point is looked up once, before the press, so the release lands on the same spot even if
    // the press frame moves the control.
    const rt::Vec2 p = centre_of(label);
    frame({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
    frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
  }
  // Reads the stored flag and not the picture, so it answers for the frame just drawn even where
  // no tile node has appeared or gone yet.
  bool popover_open() const { return rt::kit_memory_load_bool(h.ctx, kOpenKey); }

  ShellHarness h;
  float used = 0.0f;
};

TEST_F(Toolbar, with_all_sixteen_modules_it_shows_all_loaded_and_opens_no_popover) {
  // With all 16 modules in the chain there is nothing left to add, so the button changes its
  // label, is disabled and must not keep a popover.
  h.vm.current_rack = toolbar_test::rack_with_every_module();
  // Left open from before the last module went in.
  rt::memory_store_open_flag(h.ctx, kOpenKey, true);
  settle();
  // No click has been sent yet: drawing the full rack is enough to clear the planted flag.
  EXPECT_FALSE(popover_open());
  ASSERT_TRUE(h.node("All 16 loaded").has_value());
  EXPECT_FALSE(h.node("All 16 loaded")->enabled);
  EXPECT_FALSE(h.node("Add FX").has_value());
  click("All 16 loaded");
  // A popover opened by the release would show up by this further frame at the latest.
  frame();
  EXPECT_FALSE(popover_open());
  for (std::uint8_t k = 0; k < 16; ++k) EXPECT_FALSE(h.node(name_of(static_cast<K>(k))).has_value());
  EXPECT_TRUE(h.actions.empty());
  EXPECT_EQ(ShellHarness::fallback_lookups(), 0u);
}

TEST_F(Toolbar, add_fx_lists_the_modules_not_in_the_chain_and_a_tile_adds_its_module) {
  settle();
  // While the popover is shut the button reports no selected state at all, rather than false;
  // open, it reports true.
  EXPECT_EQ(h.node("Add FX")->selected, std::nullopt);
  click("Add FX");
  // The click ends with the release frame, so one more frame is drawn to give the tiles their
  // nodes.
  frame();
  ASSERT_TRUE(popover_open());
  EXPECT_EQ(h.node("Add FX")->selected, std::optional<bool>(true));
  // The four modules outside the default chain, in catalogue order, and no other.
  const K addable[] = {K::kDynamicEq, K::kExpander, K::kAcousticRoom, K::kStereoImage};
  // Each tile's top edge must lie strictly below the previous one, which ties the order on screen
  // to the order of the array.
  float last_y = 0.0f;
  for (const K kind : addable) {
    const auto tile = h.node(name_of(kind));
    ASSERT_TRUE(tile.has_value()) << name_of(kind);
    EXPECT_GT(tile->rect.min.y, last_y);
    last_y = tile->rect.min.y;
  }
  // The gate is already in the default chain and stands here for the modules that must not be
  // offered.
  EXPECT_FALSE(h.node(name_of(K::kGate)).has_value());
  click(name_of(K::kStereoImage));
  ASSERT_EQ(h.actions.size(), 1u);
  // 15 is the catalogue number of the stereo image module, the last of 0 to 15. The same release
  // frame both queues the action and shuts the popover.
  EXPECT_TRUE(application::actions_equal(h.actions[0], act::AddModule{15}));
  EXPECT_FALSE(popover_open());
  frame();
  EXPECT_FALSE(h.node(name_of(K::kDynamicEq)).has_value());
  // The button toggles the popover shut again as well.
  click("Add FX");
  click("Add FX");
  EXPECT_FALSE(popover_open());
  EXPECT_EQ(ShellHarness::fallback_lookups(), 0u);
}

// Each module has an optional entry in card_expanded. Without a value the module's enabled flag
// decides; with one, the entry wins. Modules outside the chain do not count either way.
TEST(ToolbarDrawers, collapse_reads_when_a_chain_module_is_expanded) {
  engine::domain::rack::RackState rack = engine::domain::rack::default_rack_state();
  application::UiState ui;
  EXPECT_TRUE(any_chain_module_expanded(rack, ui));  // enabled modules follow their flag
  for (auto& m : rack.modules) m.enabled = false;
  EXPECT_FALSE(any_chain_module_expanded(rack, ui));
  ui.card_expanded[cat::module_index(K::kStereoImage)] = true;  // not in the chain
  EXPECT_FALSE(any_chain_module_expanded(rack, ui));
  ui.card_expanded[cat::module_index(K::kDelay)] = true;
  EXPECT_TRUE(any_chain_module_expanded(rack, ui));
  // An explicit false beats an enabled module: the gate is now the only enabled one, yet its entry
  // keeps it shut. The stereo image entry is still true and still does not count.
  rack.modules[cat::module_index(K::kGate)].enabled = true;
  ui.card_expanded[cat::module_index(K::kDelay)] = false;
  ui.card_expanded[cat::module_index(K::kGate)] = false;
  EXPECT_FALSE(any_chain_module_expanded(rack, ui));
}

TEST_F(Toolbar, expand_all_then_collapse_all_leaves_every_module_collapsed) {
  // Every chain module collapsed or following a disabled module; one enabled
  // module follows its flag only outside the chain.
  for (auto& m : h.vm.current_rack.modules) m.enabled = false;
  h.ui.card_expanded[cat::module_index(K::kComp)] = false;
  h.vm.current_rack.modules[cat::module_index(K::kStereoImage)].enabled = true;
  settle();
  click("Expand all module drawers");
  // The button writes a value for every module, those outside the chain included.
  for (const auto& v : h.ui.card_expanded) EXPECT_EQ(v, std::optional<bool>(true));
  // The label is chosen while drawing, so the button reads Collapse only from the next frame on.
  frame();
  click("Collapse all module drawers");
  // Collapsing stores false instead of clearing the entries. A cleared entry would follow the
  // enabled flag again, and the stereo image module, enabled here, would count as expanded once it
  // joined the chain.
  for (const auto& v : h.ui.card_expanded) EXPECT_EQ(v, std::optional<bool>(false));
  frame();
  EXPECT_TRUE(h.node("Expand all module drawers").has_value());
  EXPECT_TRUE(h.actions.empty());
}

TEST_F(Toolbar, bypass_reset_and_the_active_count) {
  settle();
  // The row holds the regular-size Bypass button; the small controls sit at
  // its vertical centre.
  EXPECT_FLOAT_EQ(used, kToolbarBypassHeight);
  ASSERT_TRUE(h.node("Bypass").has_value());
  EXPECT_FLOAT_EQ(h.node("Bypass")->rect.height(), 28.0f);
  ASSERT_TRUE(h.node("Reset rig to Studio DI").has_value());
  EXPECT_NEAR(h.node("Reset rig to Studio DI")->rect.centre().y, kArea.min.y + kToolbarBypassHeight / 2, 0.5f);
  click("Bypass");
  EXPECT_TRUE(h.has_action(act::ToggleBypass{}));
  // The test sets the model's flag by hand, since the label follows the model and not the queued
  // action.
  h.vm.bypass = true;
  settle();
  EXPECT_TRUE(h.node("Bypassed").has_value());
  EXPECT_FALSE(h.node("Bypass").has_value());
  click("Reset rig to Studio DI");
  EXPECT_TRUE(h.has_action(act::ResetRack{}));

  // The expected count comes from the rack itself, while 12 is the length of the default chain: 16
  // modules less the four that Add FX offers.
  const std::size_t active = engine::domain::rack::rack_enabled_chain_count(h.vm.current_rack);
  const std::string count = std::to_string(active) + " of 12 active";
  ASSERT_TRUE(h.node(count).has_value()) << count;
  // At the right end of the row, at its vertical centre.
  EXPECT_NEAR(h.node(count)->rect.max.x, kArea.max.x, 0.5f);
  EXPECT_NEAR(h.node(count)->rect.centre().y, kArea.min.y + kToolbarBypassHeight / 2, 0.5f);
  EXPECT_EQ(ShellHarness::fallback_lookups(), 0u);
}

TEST_F(Toolbar, embedded_there_is_no_bypass) {
  h.vm.embedded = true;
  settle();
  EXPECT_FALSE(h.node("Bypass").has_value());
  EXPECT_FALSE(h.node("Bypassed").has_value());
  ASSERT_TRUE(h.node("Add FX").has_value());
  // Without the Bypass button the row closes up, so Add FX starts at the left edge, x = 10, with
  // no gap left in front of it.
  EXPECT_FLOAT_EQ(h.node("Add FX")->rect.min.x, kArea.min.x);
}

}  // namespace
}  // namespace rumble_kiln::views::rack

#include <gtest/gtest.h>

#include "orvix-kit/components/modal_dialog.hpp"
#include "orvix-kit/components/modal_layer.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "overlay_fixture.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

ModalSpec modal_of(const char* name) {
  ModalSpec s;
  s.id = kit_id(name);
  s.header.title = "Settings";
  s.header.close_label = "Close";
  s.width = 480.0f;
  s.height = 300.0f;
  return s;
}

const ModalContent kBody = [](Region&) { return 160.0f; };
constexpr Vec2 kOutside{40.0f, 700.0f};
constexpr Vec2 kCentre{590.0f, 380.0f};

TEST(ModalInput, ScrimNeedsPressAndReleaseOutsideAndNeverInTheFirstFrame) {
  OverlayFixture fx;
  const ModalSpec desc = modal_of("modal");
  ModalResult r;
  const auto show = [&](Region& root) { r = modal_show(desc, root, kBody); };
  fx.click(kOutside, show);
  EXPECT_FALSE(r.close_requested);  // first frame
  fx.frame(show);
  ASSERT_TRUE(r.rect.contains(kCentre));
  fx.frame({PointerMovedEvent{kCentre}, pointer_press(kCentre)}, show);
  fx.frame({PointerMovedEvent{kOutside}, pointer_release(kOutside)}, show);
  EXPECT_FALSE(r.close_requested);  // drag out of the panel
  fx.frame({PointerMovedEvent{kOutside}, pointer_press(kOutside)}, show);
  EXPECT_FALSE(r.close_requested);
  fx.frame({pointer_release(kOutside)}, show);
  EXPECT_TRUE(r.close_requested);  // press and release on the scrim
}

TEST(ModalInput, NoArmingUnderAPopupOrAHigherLayerAndEscapeForTheTopmost) {
  OverlayFixture fx;
  const ModalSpec a = modal_of("a");
  const ModalSpec b = modal_of("b");
  ModalResult ra;
  ModalResult rb;
  const auto both = [&](Region& root) {
    ra = modal_show(a, root, kBody);
    rb = modal_show(b, root, kBody);
  };
  fx.frame(both);
  fx.frame(both);
  fx.click(kOutside, both);
  EXPECT_FALSE(ra.close_requested);  // b lies above a
  EXPECT_TRUE(rb.close_requested);
  fx.frame({press(Key::Escape)}, both);
  EXPECT_FALSE(ra.close_requested);
  EXPECT_TRUE(rb.close_requested);

  ModalResult one;
  const auto with_popup = [&](Region& root) {
    open_imgui_popup("menu");
    one = modal_show(a, root, kBody);
  };
  fx.click(kOutside, with_popup);
  EXPECT_FALSE(one.close_requested);
  fx.frame({press(Key::Escape)}, with_popup);
  EXPECT_FALSE(one.close_requested);
}

TEST(ModalInput, EscapeAndTheScrimWaitWhileAPopupOfTheBodyIsOpen) {
  // A select list opened inside the modal's own body.
  OverlayFixture fx;
  const ModalSpec m = modal_of("m");
  ModalResult shown;
  bool popup = true;
  const auto build = [&](Region& root) {
    shown = modal_show(m, root, [&](Region&) {
      if (popup) open_imgui_popup("select-list");
      return 160.0f;
    });
  };
  fx.frame(build);
  fx.frame(build);
  fx.frame({press(Key::Escape), release(Key::Escape)}, build);
  EXPECT_FALSE(shown.close_requested);
  fx.click(kOutside, build);
  EXPECT_FALSE(shown.close_requested);
  popup = false;
  fx.frame(build);
  fx.frame({press(Key::Escape), release(Key::Escape)}, build);
  EXPECT_TRUE(shown.close_requested);
}

TEST(ModalInput, ScrimDismissRule) {
  // The rule on its own: a press under a higher layer does not arm.
  OverlayFixture fx;
  const KitId id = kit_id("rule");
  const Rect panel{{400, 200}, {800, 500}};
  BackdropResponse covered;
  covered.layer_under_pointer = LayerId{runtime::LayerOrder::tooltip, kit_id("tip")};
  bool closed = true;
  fx.frame({PointerMovedEvent{kOutside}, pointer_press(kOutside)},
           [&](Region& root) { closed = modal_scrim_dismiss(root.ctx(), id, covered, panel); });
  EXPECT_FALSE(closed);
  fx.frame({pointer_release(kOutside)},
           [&](Region& root) { closed = modal_scrim_dismiss(root.ctx(), id, BackdropResponse{}, panel); });
  EXPECT_FALSE(closed);
  // A click with no position counts as outside for clicked_outside_rect.
  fx.frame({PointerGoneEvent{}}, [&](Region& root) {
    BackdropResponse click;
    click.clicked = true;
    EXPECT_TRUE(clicked_outside_rect(root.ctx(), click, panel));
    click.interact_pos = panel.centre();
    EXPECT_FALSE(clicked_outside_rect(root.ctx(), click, panel));
  });
}

TEST(ModalInput, AModalNoLongerShownLetsTheClickThroughFromTheNextFrame) {
  OverlayFixture fx;
  const ModalSpec desc = modal_of("modal");
  const Rect button{{20, 20}, {120, 48}};
  bool clicked = false;
  const auto behind = [&](Region& root) {
    clicked = overlay_button(root, "behind", button.min,
                             overlay_kit_button("Behind", ButtonVariant::secondary, theme::SizeVariant::medium))
                  .clicked;
  };
  const auto with_modal = [&](Region& root) {
    behind(root);
    modal_show(desc, root, kBody);
  };
  fx.frame(with_modal);
  fx.click({60, 30}, with_modal);
  EXPECT_FALSE(clicked);
  fx.frame(behind);
  fx.click({60, 30}, behind);
  EXPECT_TRUE(clicked);
}

TEST(ModalInput, AFocusedButtonBelowTheModalTakesNoKeys) {
  OverlayFixture fx;
  const ModalSpec desc = modal_of("modal");
  ControlResponse behind;
  const auto button = [&](Region& root) {
    behind = overlay_button(root, "behind", {20, 20},
                            overlay_kit_button("Behind", ButtonVariant::secondary, theme::SizeVariant::medium));
  };
  fx.frame(button);
  fx.click({40, 30}, button);  // focuses it
  ASSERT_TRUE(behind.has_focus);
  bool shown = true;
  ModalResult r;
  const auto with_modal = [&](Region& root) {
    button(root);
    if (shown) r = modal_show(desc, root, kBody);
  };
  fx.frame(with_modal);
  fx.frame({press(Key::Enter), release(Key::Enter)}, with_modal);
  EXPECT_FALSE(behind.clicked);
  fx.frame({press(Key::Escape), release(Key::Escape)}, with_modal);
  EXPECT_TRUE(r.close_requested);  // the modal still gets its keys
  shown = false;
  fx.frame(with_modal);
  fx.frame({press(Key::Enter), release(Key::Enter)}, with_modal);
  EXPECT_TRUE(behind.clicked);
}

TEST(ModalLayout, FooterIsMeasuredAndRemembered) {
  OverlayFixture fx;
  const ModalSpec desc = modal_of("modal");
  const ModalContent footer = [](Region&) { return 40.0f; };
  fx.frame([&](Region& root) {
    EXPECT_FLOAT_EQ(modal_footer_height(root.ctx(), desc.id, true), 54.0f);
    modal_show(desc, root, kBody, &footer);
  });
  fx.frame([&](Region& root) { EXPECT_FLOAT_EQ(modal_footer_height(root.ctx(), desc.id, true), 65.0f); });
}

}  // namespace
}  // namespace orvix_kit::testing

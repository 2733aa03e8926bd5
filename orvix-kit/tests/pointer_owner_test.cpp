// One rule for every control: a press belongs to the topmost window under
// the pointer when it happened and within it to what its clip leaves
// visible; Tab stays inside the topmost modal layer.
#include <gtest/gtest.h>
#include <imgui.h>

#include "kit_fixture.hpp"
#include "orvix-kit/components/control_response.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

std::vector<InputEvent> quick_click(Vec2 p) { return {PointerMovedEvent{p}, pointer_press(p), pointer_release(p)}; }

// Rows scrolled out of a scroll area's view lie under whatever is drawn
// there; they take no press.
TEST(PointerOwner, ARowOutsideItsScrollAreasViewTakesNoPress) {
  KitFixture kit;
  ControlResponse hidden, shown;
  const auto build = [&](Region& root) {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    ImGui::BeginChild("scroll", ImVec2(200, 100), false, ImGuiWindowFlags_NoScrollbar);
    Region list = root.child("list", {{0, 0}, {200, 100}});
    shown = control_interact(list, kit_id("row-1"), {{0, 40}, {200, 70}}, kSenseClick);
    hidden = control_interact(list, kit_id("row-5"), {{0, 130}, {200, 160}}, kSenseClick);
    ImGui::EndChild();
  };
  kit.frame(build);
  kit.frame(quick_click({50, 145}), build);
  EXPECT_FALSE(hidden.pressed_now);
  EXPECT_FALSE(hidden.hovered);
  kit.frame(quick_click({50, 55}), build);
  EXPECT_TRUE(shown.clicked);
}

// A window drawn over the content takes the press from the content drawn
// before it, also when the content is drawn first in the pass.
TEST(PointerOwner, AFloatingWindowTakesThePressFromTheContentBeneath) {
  KitFixture kit;
  ControlResponse beneath, row;
  const auto build = [&](Region& root) {
    beneath = control_interact(root, kit_id("beneath"), {{0, 0}, {400, 400}}, kSenseClick);
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("floating", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    Region over = root.child("over", {{100, 100}, {300, 200}});
    row = control_interact(over, kit_id("row"), {{100, 100}, {300, 200}}, kSenseClick);
    ImGui::End();
  };
  kit.frame(build);
  kit.frame(build);
  kit.frame(quick_click({150, 150}), build);
  EXPECT_TRUE(row.clicked);
  EXPECT_FALSE(beneath.pressed_now);
  kit.frame(quick_click({50, 50}), build);
  EXPECT_TRUE(beneath.clicked);
}

// A row and the button inside it take the same presses, the second press
// of a double-click on them too; a control elsewhere takes a quick press of
// its own.
TEST(PointerOwner, NestedControlsShareEachPressOfADoubleClick) {
  KitFixture kit;
  ControlResponse row, button, other;
  const auto build = [&](Region& root) {
    row = control_interact(root, kit_id("row"), {{0, 0}, {200, 40}}, kSenseClick);
    button = control_interact(root, kit_id("button"), {{150, 0}, {200, 40}}, kSenseClick);
    other = control_interact(root, kit_id("other"), {{0, 50}, {200, 90}}, kSenseClick);
  };
  const Vec2 p{170, 20};
  kit.frame(build);
  kit.frame({PointerMovedEvent{p}, pointer_press(p)}, build);
  EXPECT_TRUE(row.pressed_now && button.pressed_now);
  kit.frame({pointer_release(p)}, build);
  kit.frame({pointer_press(p)}, build);
  EXPECT_TRUE(row.double_clicked && button.double_clicked);
  kit.frame({pointer_release(p)}, build);
  kit.frame(quick_click({100, 70}), build);
  EXPECT_TRUE(other.clicked);
}

// Tab cycles through the modal layer's widgets only; the content beneath it
// never takes focus.
TEST(PointerOwner, TabUnderAModalStaysInTheModal) {
  KitFixture kit;
  const auto build = [&](Region& root) {
    control_interact(root, kit_id("content-a"), {{0, 0}, {10, 10}}, kSenseClick | kSenseFocusable);
    control_interact(root, kit_id("content-b"), {{20, 0}, {30, 10}}, kSenseClick | kSenseFocusable);
    kit.ctx.modal_layer_register(LayerId{LayerOrder::foreground, kit_id("modal")});
    control_interact(root, kit_id("modal-ok"), {{40, 0}, {50, 10}}, kSenseClick | kSenseFocusable);
    control_interact(root, kit_id("modal-cancel"), {{60, 0}, {70, 10}}, kSenseClick | kSenseFocusable);
  };
  kit.frame(build);
  const std::vector<KitId> want{kit_id("modal-ok"), kit_id("modal-cancel"), kit_id("modal-ok")};
  for (const KitId id : want) {
    kit.frame({press(Key::Tab), release(Key::Tab)}, build);
    EXPECT_EQ(kit.ctx.focused_id(), id);
  }
  kit.frame({press(Key::Tab, {.shift = true}), release(Key::Tab, {.shift = true})}, build);
  EXPECT_EQ(kit.ctx.focused_id(), kit_id("modal-cancel"));
}

}  // namespace
}  // namespace orvix_kit::testing

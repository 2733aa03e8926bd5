// The master level strip, the chain strip and the master column on the
// headless harness, and the catalog coverage of every control grid.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/tests/rack/controls_fixture.hpp"
#include "rumble-kiln/views/panels/master/master_column.hpp"
#include "rumble-kiln/views/rack/control_grid.hpp"
#include "rumble-kiln/views/rack/master_strip.hpp"

namespace {

using rumble_kiln::views::rack::rack_test::ControlsHarness;
namespace master = rumble_kiln::views::panels::master;
namespace rack = rumble_kiln::views::rack;
namespace rt = orvix_kit::runtime;
namespace cat = engine::domain::catalogue;
namespace act = rumble_kiln::application::action;
using engine::domain::parameter::ParamOp;
using rumble_kiln::application::Action;
using rumble_kiln::application::ActionQueue;

// Draws the master column from a view model and UI state that the test changes directly. Both are
// declared before ui because the ControlsHarness constructor already draws a frame through the
// lambda that reads them. Queued actions only reach ui.log; nothing applies them to vm, so the
// rack stays as the test left it.
struct ColumnScene {
  rumble_kiln::application::ShellViewModel vm;
  rumble_kiln::application::UiState ui_state;
  ControlsHarness ui{
      [this](rt::Region& area, ActionQueue& actions) { master::draw_master_column(area, vm, ui_state, actions); },
      rt::Rect{{20.0f, 20.0f}, {256.0f, 740.0f}}};
  ColumnScene() {
    vm.current_rack = engine::domain::rack::default_rack_state();
    ui.h.screen = {1180.0f, 760.0f};
    // The harness drew its first frame before the rack and screen size were set, so this one
    // brings the nodes up to date.
    ui.frame({});
  }
};

// The log accumulates over frames, so each growing size check also proves that the frame before it
// queued nothing extra.
TEST(MasterStrip, FaderDragQueuesBeginAndLevelInItsFirstFrame) {
  ColumnScene s;
  const auto fader = s.ui.node("Level");
  ASSERT_TRUE(fader.has_value());
  // 80 % along the fader, 10 points above its bottom edge, where the press must already give a
  // level above 0.
  const rt::Vec2 p{fader->rect.min.x + fader->rect.width() * 0.8f, fader->rect.max.y - 10.0f};
  s.ui.frame({rt::PointerMovedEvent{p}});
  s.ui.frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
  const rumble_kiln::application::ParamAddress master_level{ParamOp::kMasterLevel, 0, 0};
  ASSERT_EQ(s.ui.log.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<act::BeginEdit>(s.ui.log[0]));
  EXPECT_TRUE(std::get<act::BeginEdit>(s.ui.log[0]).address == master_level);
  ASSERT_TRUE(std::holds_alternative<act::SetMasterLevel>(s.ui.log[1]));
  const float first = std::get<act::SetMasterLevel>(s.ui.log[1]).level_db;
  EXPECT_GT(first, 0.0f);
  s.ui.frame({rt::PointerMovedEvent{{p.x - 40.0f, p.y}}});
  ASSERT_EQ(s.ui.log.size(), 3u);
  EXPECT_LT(std::get<act::SetMasterLevel>(s.ui.log[2]).level_db, first);
  // Released where the last move ended, so only the EndEdit is added and no further level.
  s.ui.frame({rt::PointerButtonEvent{{p.x - 40.0f, p.y}, rt::PointerButton::primary, false, {}}});
  ASSERT_EQ(s.ui.log.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<act::EndEdit>(s.ui.log[3]));
}

TEST(ChainStrip, SelectToggleAndMove) {
  ColumnScene s;
  // Nothing selected: the compressor is highlighted.
  ASSERT_TRUE(s.ui.node("Comp").has_value());
  // Compared as an optional, so a chip that reports no selection state at all fails too, instead
  // of passing as unselected.
  EXPECT_EQ(s.ui.node("Comp")->selected, std::optional<bool>(true));
  EXPECT_EQ(s.ui.node("EQ")->selected, std::optional<bool>(false));

  s.ui.click(s.ui.centre_of("EQ"));
  ASSERT_EQ(s.ui.log.size(), 1u);
  const auto* select = std::get_if<act::SelectModule>(&s.ui.log[0]);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->module, cat::module_index(cat::ModuleKind::kEq));
  // The view writes this straight into ui_state; the queue carries only the SelectModule.
  EXPECT_EQ(s.ui_state.reveal_module, cat::module_index(cat::ModuleKind::kEq));

  // A double click on a chip switches its module: EQ is on, so off.
  s.ui.log.clear();
  s.ui.double_click(s.ui.centre_of("EQ"));
  bool toggled = false;
  // The clicks may queue other actions as well, so the loop picks out the toggles and ignores the
  // rest.
  for (const Action& a : s.ui.log) {
    if (const auto* e = std::get_if<act::SetModuleEnabled>(&a)) {
      EXPECT_EQ(e->module, cat::module_index(cat::ModuleKind::kEq));
      EXPECT_FALSE(e->on);
      toggled = true;
    }
  }
  EXPECT_TRUE(toggled);

  // Dragging the first chip past its neighbour moves it.
  s.ui.log.clear();
  const rt::Vec2 from = s.ui.centre_of("Gate");
  const rt::Vec2 to = s.ui.centre_of("Comp");
  // Two moves that add up to the distance between the chips plus 6 points: for chips 40 apart, 20
  // and then 26, ending 6 below Comp's centre.
  s.ui.drag(from, {{0, (to.y - from.y) / 2}, {0, (to.y - from.y) / 2 + 6.0f}});
  bool moved = false;
  for (const Action& a : s.ui.log) {
    if (const auto* m = std::get_if<act::MoveModule>(&a)) {
      EXPECT_EQ(m->module, cat::module_index(cat::ModuleKind::kGate));
      EXPECT_EQ(m->index, 1u);
      moved = true;
    }
  }
  EXPECT_TRUE(moved);
}

TEST(MasterColumn, BypassDimsEverythingItDraws) {
  ColumnScene s;
  // Draws one frame and returns the highest vertex alpha across all its draw lists.
  const auto max_alpha = [&] {
    unsigned most = 0;
    s.ui.frame({}, [&](const ImDrawData& data) {
      for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList* list = data.CmdLists[l];
        for (const ImDrawVert& v : list->VtxBuffer) most = std::max(most, (v.col >> IM_COL32_A_SHIFT) & 0xFFu);
      }
    });
    return most;
  };
  // Shows that something is fully opaque without bypass, so the lower limit below means something.
  EXPECT_EQ(max_alpha(), 255u);
  s.vm.bypass = true;
  const float f = rumble_kiln::components::theme::bypass_dim_factor(orvix_kit::theme::theme_tokens_for(s.ui.h.ctx));
  // With a factor of 1 the limit below would be 256, which no alpha can exceed.
  ASSERT_LT(f, 1.0f);
  // One step of slack for rounding: a factor of 0.5 gives 127.5, rounded to 128, so up to 129
  // passes.
  EXPECT_LE(max_alpha(), static_cast<unsigned>(std::lround(255.0f * f)) + 1u);
}

TEST(ControlTexts, EveryTextOfTheViewsIsInTheCatalog) {
  for (const auto language : {orvix_kit::i18n::CatalogLanguage::kEn, orvix_kit::i18n::CatalogLanguage::kDe}) {
    engine::domain::rack::RackState rack = engine::domain::rack::default_rack_state();
    rumble_kiln::application::ShellViewModel vm;
    vm.current_rack = rack;
    rumble_kiln::application::UiState ui_state;
    // Captured by reference and read by the constructor's own frame, so it must be set before ui
    // exists.
    std::size_t module = 0;  // one module's grid per frame
    ControlsHarness ui(
        [&](rt::Region& area, ActionQueue& actions) {
          master::draw_master_column(area, vm, ui_state, actions);
          const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(area);
          const cat::ModuleDescriptor& d = cat::module_catalogue()[module];
          engine::domain::rack::ModuleBlock b = engine::domain::rack::default_module_block(d.kind());
          b.enabled = true;
          // Starts at x 300, clear of the column that ends at 256, and takes the module's id to
          // keep the grids apart.
          rt::Region grid = area.child(d.id, rt::Rect{{300.0f, 20.0f}, {700.0f, 740.0f}});
          rack::draw_card_controls(grid, d.kind(), d, b, orvix_kit::primitives::rgb(0x38bdf8), t, 0, d.controls.size(),
                                   actions);
        },
        rt::Rect{{20.0f, 20.0f}, {256.0f, 740.0f}});
    ui.h.set_language(language);
    // Reset after the language is set, so that lookups from the constructor's frame don't count.
    orvix_studio_kit::i18n::test_hooks::reset_fallback_lookup_count();
    // The loop variable is the index the view reads. It ends at kModuleCount, past the last
    // module, so draw no further frame without resetting it.
    for (module = 0; module < cat::kModuleCount; ++module) ui.frame({});
    EXPECT_EQ(rumble_kiln::views::shell::shell_test::ShellHarness::fallback_lookups(), 0u)
        << orvix_kit::i18n::language_code(language);
  }
}

}  // namespace

// The rack page inside the whole shell on the headless harness: cards of
// the default rack, drags by the grip, the header's buttons, sections, the
// reveal request and the empty chain; and a walk over the catalogue that
// draws every module's card with every section open.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "orvix-studio-kit/components/rack_card/section.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/views/shell/frames.hpp"

namespace rumble_kiln::views::rack {
namespace {

namespace rt = orvix_kit::runtime;
namespace cat = engine::domain::catalogue;
namespace act = application::action;
using shell::shell_test::ShellHarness;
using K = cat::ModuleKind;
using rt::Vec2;

std::string name_of(K m) { return std::string(cat::module_descriptor(m).display_name); }
std::uint8_t index_of(K m) { return cat::module_index(m); }

class RackPage : public ::testing::Test {
 protected:
  RackPage() {
    h.accessibility = true;
    h.window.focused = true;
    h.vm.current_rack = engine::domain::rack::default_rack_state();
    for (auto& e : h.ui.card_expanded) e = false;
    step();
    step();
  }

  // One frame; its actions are added to the log and the foreground list's
  // vertex count (ghost and drop marker) is kept.
  void step(std::vector<rt::InputEvent> events = {}) {
    h.frame(std::move(events), {},
            [&](const ImDrawData&) { foreground = ImGui::GetForegroundDrawList()->VtxBuffer.Size; });
    log.insert(log.end(), h.actions.begin(), h.actions.end());
  }
  std::optional<rt::A11yNode> find(std::string_view label, rt::A11yRole role) const {
    for (const rt::A11yNode& n : h.ctx.accessibility_nodes()) {
      if (n.label == label && n.role == role) return n;
    }
    return std::nullopt;
  }
  // The card's name area (its expand button).
  rt::Rect name_area(K m) const {
    for (const char* state : {" expand", " collapse"}) {
      if (const auto n = find(name_of(m) + state, rt::A11yRole::button)) return n->rect;
    }
    ADD_FAILURE() << "no card for " << name_of(m);
    return {};
  }
  Vec2 grip(K m) const {
    const rt::Rect r = name_area(m);
    return {r.min.x - 52.0f, r.centre().y};
  }
  void press(Vec2 p) {
    step({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
  }
  void move(Vec2 p) { step({rt::PointerMovedEvent{p}}); }
  void release(Vec2 p) { step({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}}); }
  void click(Vec2 p) {
    h.time_s += 0.5;
    press(p);
    release(p);
  }
  // Starts dragging the module's card: press on the grip, then move past
  // the click slop.
  Vec2 start_drag(K m) {
    const Vec2 g = grip(m);
    move(g);
    press(g);
    move({g.x, g.y + 8.0f});
    return {g.x, g.y + 8.0f};
  }
  std::vector<act::MoveModule> moves() const {
    std::vector<act::MoveModule> out;
    for (const application::Action& a : log) {
      if (const auto* m = std::get_if<act::MoveModule>(&a)) out.push_back(*m);
    }
    return out;
  }
  rt::Rect rack_column() const { return shell::shell_columns_get(h.ctx).rack_column.value_or(rt::Rect{}); }

  ShellHarness h;
  application::ActionQueue log;
  int foreground = 0;
};

TEST_F(RackPage, DraggingTheFirstCardBetweenTheSecondAndThirdMovesItToIndexOne) {
  // Chain: gate, comp, octave, ...
  const float below_comp = name_area(K::kOctave).min.y - 12.0f;
  const Vec2 p = start_drag(K::kGate);
  move({p.x, below_comp});
  release({p.x, below_comp});
  const std::vector<act::MoveModule> m = moves();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].module, index_of(K::kGate));
  EXPECT_EQ(m[0].index, 1u);
  EXPECT_EQ(log.size(), 1u) << "a drop queues nothing but the move";
}

TEST_F(RackPage, TheGhostAndMarkerFollowTheDragAndLeaveWithIt) {
  const int idle = foreground;
  const Vec2 p = start_drag(K::kGate);
  move({p.x, name_area(K::kOctave).min.y - 12.0f});
  EXPECT_GT(foreground, idle);
  release(p);
  step();
  EXPECT_EQ(foreground, idle);
}

TEST_F(RackPage, EscapeOrAFrameWithoutButtonsEndsTheDragWithoutAMove) {
  const float target = name_area(K::kOctave).min.y - 12.0f;
  Vec2 p = start_drag(K::kGate);
  move({p.x, target});
  step({rt::KeyEvent{rt::Key::Escape, true, false, {}}});
  release({p.x, target});
  EXPECT_TRUE(moves().empty());

  h.time_s += 0.5;
  p = start_drag(K::kGate);
  move({p.x, target});
  // The release happened where the window could not see it.
  h.ctx.input_mut().buttons_down = {};
  step();
  release({p.x, target});
  EXPECT_TRUE(moves().empty());
}

TEST_F(RackPage, AModuleRemovedWhileDraggedGetsNoMarkerGhostOrMoveAndTheSlotClears) {
  const int idle = foreground;
  const Vec2 p = start_drag(K::kGate);
  engine::domain::rack::rack_chain_remove(h.vm.current_rack.chain, K::kGate);
  move({p.x, p.y + 30.0f});
  EXPECT_EQ(foreground, idle);
  release({p.x, p.y + 30.0f});
  EXPECT_TRUE(moves().empty());
  // Back in the chain, with a button held elsewhere: no drag is left over.
  h.vm.current_rack = engine::domain::rack::default_rack_state();
  const rt::Rect column = rack_column();
  const Vec2 empty{column.centre().x, column.max.y - 4.0f};
  move(empty);
  press(empty);
  move({empty.x, empty.y - 20.0f});
  EXPECT_EQ(foreground, idle);
  release({empty.x, empty.y - 20.0f});
  EXPECT_TRUE(moves().empty());
}

TEST_F(RackPage, TheStompSwitchOfADisabledModuleEnablesThenSelects) {
  const auto stomp = find(name_of(K::kGate) + " power", rt::A11yRole::button);
  ASSERT_TRUE(stomp);
  click(stomp->rect.centre());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(application::actions_equal(log[0], act::SetModuleEnabled{true, index_of(K::kGate)}));
  EXPECT_TRUE(application::actions_equal(log[1], act::SelectModule{index_of(K::kGate)}));
}

TEST_F(RackPage, ResetAndRemoveQueueTheirActions) {
  const auto reset = find("Reset " + name_of(K::kComp), rt::A11yRole::button);
  const auto remove = find("Remove " + name_of(K::kComp), rt::A11yRole::button);
  ASSERT_TRUE(reset && remove);
  click(reset->rect.centre());
  click(remove->rect.centre());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(application::actions_equal(log[0], act::ResetModule{index_of(K::kComp)}));
  EXPECT_TRUE(application::actions_equal(log[1], act::RemoveModule{index_of(K::kComp)}));
}

TEST_F(RackPage, ANameClickTogglesTheCardAndSelects) {
  click(name_area(K::kGate).centre());
  EXPECT_EQ(h.ui.card_expanded[index_of(K::kGate)], true);
  EXPECT_TRUE(application::actions_contain(log, act::SelectModule{index_of(K::kGate)}));
  step();
  EXPECT_TRUE(find(name_of(K::kGate) + " collapse", rt::A11yRole::button));
}

TEST_F(RackPage, OneOpenSectionHasAPlainDividerAndTwoBothCarryCaptions) {
  h.ui.card_expanded[index_of(K::kComp)] = true;
  step();
  const auto sidechain = find("Sidechain", rt::A11yRole::button);
  const auto envelope = find("Envelope & Stereo", rt::A11yRole::button);
  ASSERT_TRUE(sidechain && envelope);
  click(sidechain->rect.centre());
  step();
  EXPECT_FALSE(find("Sidechain", rt::A11yRole::label));
  click(find("Envelope & Stereo", rt::A11yRole::button)->rect.centre());
  step();
  EXPECT_TRUE(find("Sidechain", rt::A11yRole::label));
  EXPECT_TRUE(find("Envelope & Stereo", rt::A11yRole::label));
}

TEST_F(RackPage, TheClassicOctaveShowsNoSectionsAndTheStudioOneDoes) {
  const auto engine = cat::module_param_index(cat::module_descriptor(K::kOctave), "engine");
  ASSERT_TRUE(engine);
  h.ui.card_expanded[index_of(K::kOctave)] = true;
  h.vm.current_rack.modules[index_of(K::kOctave)].values[*engine] = 0.0f;
  step();
  EXPECT_FALSE(find("Voice Tone", rt::A11yRole::button));
  h.vm.current_rack.modules[index_of(K::kOctave)].values[*engine] = 1.0f;
  step();
  EXPECT_TRUE(find("Voice Tone", rt::A11yRole::button));
}

TEST_F(RackPage, TheRevealRequestExpandsAndScrollsTheCardIntoViewOnce) {
  for (auto& e : h.ui.card_expanded) e = true;
  step();
  step();
  const rt::Rect column = rack_column();
  ASSERT_GT(name_area(K::kLimiter).min.y, column.max.y) << "the last card starts out of sight";
  h.ui.card_expanded[index_of(K::kLimiter)] = false;
  h.ui.reveal_module = index_of(K::kLimiter);
  step();
  EXPECT_EQ(h.ui.reveal_module, application::kNoModule);
  EXPECT_EQ(h.ui.card_expanded[index_of(K::kLimiter)], true);
  // The page scrolls there over the style's scroll animation (at most 0.3 s),
  // not in one jump.
  step();
  EXPECT_GT(name_area(K::kLimiter).max.y, column.max.y);
  for (int i = 0; i < 30; ++i) step();
  const rt::Rect shown = name_area(K::kLimiter);
  EXPECT_GE(shown.min.y, column.min.y);
  EXPECT_LE(shown.max.y, column.max.y);
  // Scrolled away again, it stays where the user put it.
  const Vec2 over{column.centre().x, column.centre().y};
  step({rt::PointerMovedEvent{over}, rt::WheelEvent{{0.0f, 20.0f}, rt::WheelUnit::lines, {}}});
  step();
  step();
  EXPECT_GT(name_area(K::kLimiter).min.y, column.max.y);
}

TEST_F(RackPage, ARevealRequestForAModuleOutsideTheChainIsDropped) {
  h.ui.reveal_module = index_of(K::kStereoImage);
  step();
  EXPECT_EQ(h.ui.reveal_module, application::kNoModule);
}

TEST_F(RackPage, AnEmptyChainShowsTheEmptyStateAndNoCard) {
  h.vm.current_rack.chain.length = 0;
  step();
  EXPECT_TRUE(h.node("Bass chain is empty"));
  for (const rt::A11yNode& n : h.ctx.accessibility_nodes()) {
    EXPECT_FALSE(n.label.ends_with(" expand") || n.label.ends_with(" collapse")) << n.label;
  }
}

// A bypassed card's outline follows the hover of the frame before. The
// frame in which the pointer leaves asks for the next one, so the page
// comes to rest drawn exactly as it was before the pointer came by.
TEST_F(RackPage, APointerLeavingABypassedCardLeavesNoHoverOutlineBehind) {
  // The pointer moved to p, then frames until one asks for no other; the
  // vertices of the last one.
  const auto settle_at = [&](Vec2 p) {
    std::vector<ImDrawVert> vertices;
    std::vector<rt::InputEvent> events{rt::PointerMovedEvent{p}};
    for (int i = 0; i < 120; ++i) {
      vertices.clear();
      const rt::FrameResult r = h.frame(std::exchange(events, {}), {}, [&](const ImDrawData& data) {
        for (int l = 0; l < data.CmdListsCount; ++l) {
          const ImVector<ImDrawVert>& v = data.CmdLists[l]->VtxBuffer;
          vertices.insert(vertices.end(), v.begin(), v.end());
        }
      });
      if (!r.repaint_after_s) return vertices;
    }
    ADD_FAILURE() << "the page never came to rest";
    return vertices;
  };
  const auto same = [](const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ImDrawVert& x, const ImDrawVert& y) {
      return x.pos.x == y.pos.x && x.pos.y == y.pos.y && x.col == y.col;
    });
  };
  const rt::Rect column = rack_column();
  const Vec2 away{column.centre().x, column.max.y + 20.0f};
  const std::vector<ImDrawVert> before = settle_at(away);
  // Inside the octave card's left margin, over no control of its own.
  const rt::Rect name = name_area(K::kOctave);
  EXPECT_FALSE(same(settle_at({name.min.x - 63.0f, name.centre().y}), before))
      << "the hovered card's outline leans towards its colour";
  EXPECT_TRUE(same(settle_at(away), before));
}

// Every module's card with every section open, with either engine and the
// listen flags on and off, in a wide and a narrow rack column: nothing stops
// and every text is a catalog text.
TEST(RackCatalogueWalk, EveryCardAndSectionDrawsWithCatalogTextsOnly) {
  for (const float width : {1180.0f, 620.0f}) {
    for (const float engine : {0.0f, 1.0f}) {
      for (const float listen : {0.0f, 1.0f}) {
        ShellHarness h;
        h.screen = {width, 760.0f};
        h.vm.current_rack = engine::domain::rack::default_rack_state();
        engine::domain::rack::RackState& rack = h.vm.current_rack;
        for (std::size_t i = 0; i < cat::kModuleCount; ++i) {
          rack.chain.kinds[i] = static_cast<K>(i);
          rack.modules[i].enabled = true;
          const cat::ModuleDescriptor& d = cat::module_catalogue()[i];
          if (const auto e = cat::module_param_index(d, "engine")) rack.modules[i].values[*e] = engine;
          if (const auto l = cat::module_param_index(d, "listen")) rack.modules[i].values[*l] = listen;
          h.ui.card_expanded[i] = true;
          const rt::KitId base = rt::kit_id(rt::kit_id("module-detail"), static_cast<std::uint64_t>(i));
          for (std::uint64_t s = 0; s < 4; ++s) {
            h.ctx.memory().store<bool>(orvix_studio_kit::components::rack_card_section_open_key(rt::kit_id(base, s)),
                                       true);
          }
        }
        rack.chain.length = 16;
        h.frame();
        h.frame();
        EXPECT_EQ(ShellHarness::fallback_lookups(), 0u) << "width " << width << " engine " << engine;
      }
    }
  }
}

}  // namespace
}  // namespace rumble_kiln::views::rack

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <array>
#include <vector>

#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/tests/kit_fixture.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/signal_chain/widget.hpp"

namespace orvix_studio_kit::components {
namespace {

using orvix_kit::primitives::rgb;
using orvix_kit::runtime::InputEvent;
using orvix_kit::runtime::Key;
using orvix_kit::runtime::PointerMovedEvent;
using orvix_kit::runtime::Vec2;
using orvix_kit::testing::KitFixture;
using orvix_kit::testing::pointer_press;
using orvix_kit::testing::pointer_release;
using orvix_kit::testing::press;

// A strip of three modules (ids 4, 7, 9) in a 200-point column, with the
// chips' rects read back from the accessibility records.
struct StripFixture {
  StripFixture() {
    kit.accessibility = true;
    view.draggable = true;
    view.id_salt = 77;
    nodes = {{"Compressor", "Evens out the attack", 4, rgb(0x2dd4bf), true, false},
             {"Overdrive", "Tube-style grit", 7, rgb(0xf59e0b), true, false},
             {"Octaver", "Adds the octave below", 9, rgb(0x818cf8), false, false}};
    frame({});
  }

  void frame(std::vector<InputEvent> events) {
    response = {};
    chips.clear();
    result = kit.frame(std::move(events), [&](orvix_kit::runtime::Region& root) {
      orvix_kit::runtime::Region column = root.child("strip", {{10, 10}, {210, 400}});
      response = signal_chain(column, view, nodes);
      escape_left = orvix_kit::runtime::consume_escape_key(kit.ctx);
      strip = signal_chain_id(column, view);
      stored_drag = signal_chain_drag_load(column, strip);
    });
    for (const auto& n : kit.ctx.accessibility_nodes()) {
      if (n.role == orvix_kit::runtime::A11yRole::button) chips.push_back(n.rect);
    }
  }

  Vec2 centre(std::size_t i) const { return chips.at(i).centre(); }

  // Press on chip `from`, move to `to`, release there.
  void drag(std::size_t from, Vec2 to) {
    frame({pointer_press(centre(from))});
    frame({PointerMovedEvent{to}});
    frame({pointer_release(to)});
  }

  KitFixture kit;
  SignalChainView view;
  std::vector<SignalChainNode> nodes;
  SignalChainResponse response;
  orvix_kit::runtime::FrameResult result;
  std::vector<orvix_kit::runtime::Rect> chips;
  std::optional<std::uint64_t> stored_drag;
  KitId strip = 0;
  bool escape_left = false;
};

TEST(SignalChainStrip, DragsReportTheTargetIndex) {
  struct Case {
    std::size_t from;
    float to_y_over_centre_of;  // index whose centre the pointer goes 2 points past
    float dy;
    std::optional<std::pair<std::uint64_t, std::size_t>> moved;
  };
  const Case cases[] = {
      {0, 2, +2.0f, std::pair<std::uint64_t, std::size_t>{4, 2}},  // first below the last centre
      {2, 0, -2.0f, std::pair<std::uint64_t, std::size_t>{9, 0}},  // last above the first centre
      {1, 0, +2.0f, std::nullopt},                                 // between its neighbours' centres
      {1, 2, -2.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    StripFixture s;
    const auto over = static_cast<std::size_t>(c.to_y_over_centre_of);
    s.drag(c.from, {s.centre(over).x, s.centre(over).y + c.dy});
    EXPECT_EQ(s.response.moved, c.moved) << "from " << c.from;
    EXPECT_FALSE(s.response.selected) << "a drag is not a click";
    EXPECT_FALSE(s.stored_drag) << "the release ends the drag";
  }
}

TEST(SignalChainStrip, DropIndicatorSitsBetweenChipsOnlyWhereAMoveWouldHappen) {
  StripFixture s;
  const std::span<const orvix_kit::runtime::Rect> chips(s.chips);
  const SignalChainDrop up = signal_chain_drop(chips, 2, s.centre(0).y - 2.0f);
  EXPECT_EQ(up.target, 0u);
  EXPECT_EQ(up.indicator_y, s.chips[0].min.y - 3.5f);
  const SignalChainDrop down = signal_chain_drop(chips, 0, s.centre(2).y + 2.0f);
  EXPECT_EQ(down.target, 2u);
  EXPECT_EQ(down.indicator_y, s.chips[2].max.y + 3.5f);
  for (float y : {s.centre(0).y + 2.0f, s.centre(1).y, s.centre(2).y - 2.0f}) {
    const SignalChainDrop still = signal_chain_drop(chips, 1, y);
    EXPECT_EQ(still.target, 1u);
    EXPECT_FALSE(still.indicator_y) << y;
  }
}

TEST(SignalChainStrip, EscapeEndsADragAndIsUsedUp) {
  StripFixture s;
  s.frame({PointerMovedEvent{s.centre(0)}});
  EXPECT_EQ(s.result.cursor, orvix_kit::runtime::CursorIcon::grab);
  s.frame({pointer_press(s.centre(0))});
  s.frame({PointerMovedEvent{{s.centre(2).x, s.centre(2).y + 2.0f}}});
  ASSERT_EQ(s.stored_drag, 4u);
  EXPECT_EQ(s.result.cursor, orvix_kit::runtime::CursorIcon::grabbing);
  s.frame({press(Key::Escape)});
  EXPECT_FALSE(s.stored_drag);
  EXPECT_FALSE(s.escape_left);
  s.frame({pointer_release({s.centre(2).x, s.centre(2).y + 2.0f})});
  EXPECT_FALSE(s.response.moved);
}

TEST(SignalChainStrip, ClicksSelectAndTheDotOrADoubleClickToggles) {
  StripFixture s;
  const Vec2 chip = {s.centre(1).x + 30.0f, s.centre(1).y};
  const Vec2 dot = {s.chips[1].min.x + 10.0f, s.centre(1).y};
  s.frame({pointer_press(chip)});
  s.frame({pointer_release(chip)});
  EXPECT_EQ(s.response.selected, 7u);
  EXPECT_FALSE(s.response.toggled);

  s.kit.time_s += 1.0;  // no double click with the press above
  s.frame({pointer_press(dot)});
  s.frame({pointer_release(dot)});
  EXPECT_EQ(s.response.toggled, 7u);
  EXPECT_FALSE(s.response.selected);

  s.kit.time_s += 1.0;
  s.frame({pointer_press(chip), pointer_release(chip)});
  s.frame({pointer_press(chip)});
  EXPECT_EQ(s.response.toggled, 7u);
}

TEST(SignalChainStrip, AnEmptyChainNeverDrags) {
  StripFixture s;
  s.nodes.clear();
  s.frame({});
  EXPECT_TRUE(s.chips.empty());
  const Vec2 p{110, 40};
  s.frame({pointer_press(p)});
  s.frame({PointerMovedEvent{{110, 90}}});
  s.frame({pointer_release({110, 90})});
  EXPECT_FALSE(s.stored_drag);
  EXPECT_FALSE(s.response.moved || s.response.selected || s.response.toggled);
}

// The centres of the white pulse dots, one per wire, read from the frame's
// draw data (the opaque white vertices of each dot's fill).
std::vector<float> pulse_dot_centres(const ImDrawData& data, float x) {
  std::vector<float> ys;
  std::vector<float> sum;
  std::vector<int> count;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList* list = data.CmdLists[l];
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (v.col != IM_COL32_WHITE || std::abs(v.pos.x - x) > 2.0f) continue;
      std::size_t k = 0;
      while (k < sum.size() && std::abs(sum[k] / static_cast<float>(count[k]) - v.pos.y) > 3.0f) ++k;
      if (k == sum.size()) {
        sum.push_back(0.0f);
        count.push_back(0);
      }
      sum[k] += v.pos.y;
      ++count[k];
    }
  }
  for (std::size_t k = 0; k < sum.size(); ++k) ys.push_back(sum[k] / static_cast<float>(count[k]));
  return ys;
}

TEST(SignalChainStrip, ReducedMotionHoldsThePulsesAtTheirOffsets) {
  StripFixture s;
  auto tokens = orvix_kit::theme::theme_palette_dark();
  tokens.reduced_motion = true;
  orvix_kit::theme::install_global_theme(tokens, s.kit.ctx);
  s.view.pulse_running = true;
  for (auto& n : s.nodes) n.enabled = true;
  std::vector<float> first;
  std::vector<float> later;
  for (std::vector<float>* out : {&first, &later}) {
    s.kit.time_s += 0.3;
    const auto result = s.kit.frame(
        {},
        [&](orvix_kit::runtime::Region& root) {
          orvix_kit::runtime::Region column = root.child("strip", {{10, 10}, {210, 400}});
          signal_chain(column, s.view, s.nodes);
        },
        [&](const ImDrawData& data) { *out = pulse_dot_centres(data, 110.0f); });
    EXPECT_FALSE(result.repaint_after_s) << "a held pulse asks for no repaint";
  }
  ASSERT_EQ(first.size(), 4u);  // the input wire and one below each chip
  EXPECT_EQ(first, later);
  for (std::size_t g = 0; g < 3; ++g) {
    // The wire below chip g starts at its bottom; its dot stands at 0.08 × g.
    EXPECT_NEAR(first[g + 1], s.chips[g].max.y + 0.08f * static_cast<float>(g) * 8.0f, 0.05f) << g;
  }

  // A bypassed module's wire is static: its dot goes, the others stay.
  s.nodes[1].enabled = false;
  std::vector<float> bypassed;
  s.kit.frame(
      {},
      [&](orvix_kit::runtime::Region& root) {
        orvix_kit::runtime::Region column = root.child("strip", {{10, 10}, {210, 400}});
        signal_chain(column, s.view, s.nodes);
      },
      [&](const ImDrawData& data) { bypassed = pulse_dot_centres(data, 110.0f); });
  EXPECT_EQ(bypassed, (std::vector<float>{first[0], first[1], first[3]}));
}

TEST(SignalChainStrip, TerminalPillsFitTheirLabels) {
  EXPECT_EQ(signal_chain_terminal_width(std::string_view("IN").size()), 76.0f);
  EXPECT_EQ(signal_chain_terminal_width(20), 112.0f);
  EXPECT_NEAR(signal_chain_terminal_width(std::string_view("MASTER OUT").size()), 88.0f, 1e-4f);
}

// Enabled and bypassed chips must be told apart in both themes: the fills and
// the edges as they land on the strip's surface, by their contrast ratio
// (a bright accent's pale tint on the light surface was 1.03 to 1.3 from a
// bypassed chip, its edge 1.2 to 1.4).
TEST(SignalChainChips, EnabledAndBypassedDifferClearlyInBothThemes) {
  using orvix_kit::primitives::Colour;
  const auto over = [](Colour c, Colour under) {
    const auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
      return static_cast<std::uint8_t>(std::min(255.0f, top + bottom * (1.0f - c.a / 255.0f) + 0.5f));
    };
    return Colour{mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b), 255};
  };
  const auto ratio = [&](Colour a, Colour b, Colour surface) {
    return orvix_kit::primitives::contrast_ratio(orvix_kit::primitives::color_relative_luminance(over(a, surface)),
                                                 orvix_kit::primitives::color_relative_luminance(over(b, surface)));
  };
  for (const Colour accent : {rgb(0x2dd4bf), rgb(0xf59e0b), rgb(0x8b5cf6), rgb(0xf43f5e), rgb(0x22c55e)}) {
    float fills[2] = {}, edges[2] = {};
    for (const bool dark : {true, false}) {
      const orvix_kit::theme::ThemeTokens t =
          dark ? orvix_kit::theme::theme_palette_dark() : orvix_kit::theme::theme_palette_light();
      SignalChainNode node{"Comp", "", 1, accent, true, false};
      const SignalChainChipColours on = signal_chain_chip_colours(t, node, false, false);
      node.enabled = false;
      const SignalChainChipColours off = signal_chain_chip_colours(t, node, false, false);
      fills[dark ? 0 : 1] = ratio(on.fill, off.fill, t.surface);
      edges[dark ? 0 : 1] = ratio(on.outline, off.outline, t.surface);
    }
    SCOPED_TRACE(testing::Message() << std::hex << int(accent.r) << int(accent.g) << int(accent.b) << std::dec
                                    << " fills " << fills[0] << " / " << fills[1] << ", edges " << edges[0] << " / "
                                    << edges[1]);
    for (int theme = 0; theme < 2; ++theme) {
      EXPECT_GE(fills[theme], 1.15f) << (theme == 0 ? "dark" : "light");
      EXPECT_GE(edges[theme], 2.0f) << (theme == 0 ? "dark" : "light");
    }
  }
}

}  // namespace
}  // namespace orvix_studio_kit::components

// The value knob, the control grid and the level fader with scripted
// pointer and keys on the headless harness.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/rack/controls_fixture.hpp"
#include "rumble-kiln/views/rack/control_grid.hpp"
#include "rumble-kiln/views/rack/level_fader.hpp"
#include "rumble-kiln/views/rack/value_knob.hpp"

namespace {

using namespace rumble_kiln::views::rack;
using rumble_kiln::views::rack::rack_test::ControlsHarness;
namespace rt = orvix_kit::runtime;
namespace cat = engine::domain::catalogue;
namespace rk = engine::domain::rack;
namespace act = rumble_kiln::application::action;
using cat::ModuleKind;
using rumble_kiln::application::Action;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One knob over 0..10 with default 4.
struct KnobScene {
  float value = 0.0f;
  KnobConfig config;
  // Low in the window, so that long drags upwards stay inside it.
  ControlsHarness ui{[this](rt::Region& area, rumble_kiln::application::ActionQueue&) {
                       config.value = &value;
                       draw_value_knob(area, config);
                     },
                     rt::Rect{{400.0f, 600.0f}, {520.0f, 700.0f}}};
  KnobScene() {
    config.caption = "Drive";
    config.min = 0.0f;
    config.max = 10.0f;
    config.default_value = 4.0f;
    ui.frame({});
  }
  rt::Vec2 centre() const { return ui.centre_of("Drive"); }
};

TEST(ValueKnob, DragDistancesCoverTheRange) {
  {
    KnobScene s;
    s.ui.drag(s.centre(), {{0, -50}, {0, -50}, {0, -50}});
    EXPECT_FLOAT_EQ(s.value, 10.0f);  // 150 points up: minimum to maximum
  }
  {
    KnobScene s;
    s.ui.drag(s.centre(), {{0, -750}, {0, -749}}, true);
    EXPECT_LT(s.value, 10.0f);  // 1499 points with Shift: not quite there
    EXPECT_NEAR(s.value, 10.0f * 1499.0f / 1500.0f, 1e-4);
    s.ui.drag(s.centre(), {{0, -5}}, true);
    EXPECT_FLOAT_EQ(s.value, 10.0f);
  }
  {
    KnobScene s;
    s.ui.drag(s.centre(), {{100, 0}});
    EXPECT_NEAR(s.value, 10.0f * 0.35f * 100.0f / 150.0f, 1e-4);
  }
}

TEST(ValueKnob, HomeEndAndDoubleClick) {
  KnobScene s;
  s.value = 6.0f;
  s.ui.click(s.centre());  // takes focus
  s.ui.key(rt::Key::End);
  EXPECT_EQ(s.value, 10.0f);
  s.ui.key(rt::Key::Home);
  EXPECT_EQ(s.value, 0.0f);
  s.ui.key(rt::Key::ArrowUp);
  EXPECT_NEAR(s.value, 0.1f, 1e-6);
  s.ui.double_click(s.centre());
  EXPECT_EQ(s.value, 4.0f);
  // A default outside the range comes back clamped.
  s.config.default_value = 25.0f;
  s.ui.frame({});
  s.ui.double_click(s.centre());
  EXPECT_EQ(s.value, 10.0f);
}

TEST(ValueKnob, InvalidRangeIsInert) {
  KnobScene s;
  s.config.min = 5.0f;
  s.config.max = 1.0f;
  s.value = 3.0f;
  s.ui.frame({});
  s.ui.drag(s.centre(), {{0, -100}});
  s.ui.key(rt::Key::End);
  EXPECT_EQ(s.value, 3.0f);
}

// A module's whole grid with its block, drawn every frame.
struct GridScene {
  explicit GridScene(ModuleKind k, float width = 400.0f) : module(k), block(rk::default_module_block(k)) {
    block.enabled = true;
    ui.emplace(
        [this](rt::Region& area, rumble_kiln::application::ActionQueue& actions) {
          const cat::ModuleDescriptor& d = cat::module_descriptor(module);
          const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(area);
          draw_card_controls(area, module, d, block, orvix_kit::primitives::rgb(0x22c55e), t, 0, d.controls.size(),
                             actions);
          // As the App would: the rack takes the edits before the next frame.
          for (const Action& a : actions) {
            if (const auto* s = std::get_if<act::SetControl>(&a)) block.values[s->index] = s->value;
          }
        },
        rt::Rect{{20.0f, 20.0f}, {20.0f + width, 900.0f}});
  }
  std::size_t index(std::string_view key) const {
    return *cat::module_param_index(cat::module_descriptor(module), key);
  }
  float& value(std::string_view key) { return block.values[index(key)]; }

  ModuleKind module;
  rk::ModuleBlock block;
  std::optional<ControlsHarness> ui;
};

std::vector<float> set_values(const rumble_kiln::application::ActionQueue& log, std::size_t index) {
  std::vector<float> v;
  for (const Action& a : log) {
    if (const auto* s = std::get_if<act::SetControl>(&a); s != nullptr && s->index == index) v.push_back(s->value);
  }
  return v;
}

TEST(ControlGrid, EditsQueueBeginSetEndWithPlainValues) {
  GridScene g(ModuleKind::kEnvelope);
  g.value("q") = 1.0f;
  g.ui->frame({});
  const std::size_t q = g.index("q");
  g.ui->drag(g.ui->centre_of("Filter Q"), {{0, -10}, {0, -10}});
  const auto& log = g.ui->log;
  ASSERT_GE(log.size(), 4u);
  const rumble_kiln::application::ParamAddress address{engine::domain::parameter::ParamOp::kModuleControl,
                                                       cat::module_index(ModuleKind::kEnvelope), q};
  EXPECT_TRUE(std::holds_alternative<act::BeginEdit>(log.front()));
  EXPECT_TRUE(std::get<act::BeginEdit>(log.front()).address == address);
  EXPECT_TRUE(std::holds_alternative<act::EndEdit>(log.back()));
  for (std::size_t i = 1; i + 1 < log.size(); ++i) EXPECT_TRUE(std::holds_alternative<act::SetControl>(log[i]));
  // The knob works in positions; the actions carry the control's plain value
  // (Filter Q runs 0.5 to 7.5), and equal drags change it by equal ratios.
  const std::vector<float> v = set_values(log, q);
  ASSERT_EQ(v.size(), 2u) << g.ui->centre_of("Filter Q").x << "," << g.ui->centre_of("Filter Q").y;
  const float start = cat::param_plain_from_normalized(
      cat::module_descriptor(ModuleKind::kEnvelope).controls[q],
      cat::param_normalized_from_plain(cat::module_descriptor(ModuleKind::kEnvelope).controls[q], 1.0f));
  EXPECT_GT(v[0], 1.0f);
  EXPECT_NEAR(v[0] / start, v[1] / v[0], 1e-3);
}

TEST(ControlGrid, AClickWithoutMotionQueuesNoEditGesture) {
  GridScene g(ModuleKind::kEnvelope);
  g.ui->frame({});
  const rt::Vec2 knob = g.ui->centre_of("Filter Q");
  g.ui->click(knob);
  EXPECT_TRUE(g.ui->log.empty());
  // Held still for a while, then released: still no gesture.
  g.ui->drag(knob, {{0, 0}, {0, 0}});
  EXPECT_TRUE(g.ui->log.empty());
  // Keys edit without a gesture.
  g.ui->key(rt::Key::ArrowUp);
  ASSERT_EQ(g.ui->log.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<act::SetControl>(g.ui->log[0]));
}

bool tooltip_shown(ControlsHarness& ui, rt::Vec2 over) {
  ui.pause();
  for (int i = 0; i < 6; ++i)
    ui.frame(i == 0 ? std::vector<rt::InputEvent>{rt::PointerMovedEvent{over}} : std::vector<rt::InputEvent>{});
  ImGui::SetCurrentContext(ui.h.ctx.imgui());
  const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  return tip != nullptr && tip->Active;
}

// The box of a knob's value text (the vertices in the text colour along the
// cell's bottom) and whether any other triangle drawn within the cell reaches
// into it: the ring's end ticks sit just above the text and must stay clear.
struct ValueTextClearance {
  rt::Rect box;
  bool found = false;
  bool crossed = false;
};
// r grown to take in p.
rt::Rect grow(rt::Rect r, ImVec2 p) {
  return {{std::min(r.min.x, p.x), std::min(r.min.y, p.y)}, {std::max(r.max.x, p.x), std::max(r.max.y, p.y)}};
}
ValueTextClearance value_text_clearance(const ImDrawData& data, rt::Rect cell, ImU32 text_colour) {
  ValueTextClearance c;
  const rt::Rect band{{cell.min.x, cell.max.y - 14.0f}, cell.max};
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
      if (v.col != text_colour || !band.contains({v.pos.x, v.pos.y})) continue;
      c.box = c.found ? grow(c.box, v.pos) : rt::Rect{{v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}};
      c.found = true;
    }
  }
  const rt::Rect near_cell = cell.expanded(2.0f);
  for (int l = 0; l < data.CmdListsCount && c.found; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (unsigned t = 0; t + 2 < cmd.ElemCount; t += 3) {
        rt::Rect tri;
        bool first = true;
        bool visible = false;
        bool text = false;
        for (unsigned k = 0; k < 3; ++k) {
          const ImDrawVert& v =
              list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + t + k)])];
          tri = first ? rt::Rect{{v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}} : grow(tri, v.pos);
          first = false;
          visible = visible || ((v.col >> IM_COL32_A_SHIFT) & 0xFFu) != 0;
          text = text || v.col == text_colour;
        }
        const bool within = near_cell.contains(tri.min) && near_cell.contains(tri.max);
        const bool overlaps = orvix_studio_kit::components::rects_overlap(tri, c.box);
        if (visible && !text && within && overlaps) c.crossed = true;
      }
    }
  }
  return c;
}

TEST(ControlGrid, KnobRingsStayClearOfTheirValueTexts) {
  // The compact knobs (the stereo image always, the octave, envelope and room
  // in a narrow card) and, for comparison, plain ones; every knob cell keeps
  // the rows' 74 points.
  const std::pair<ModuleKind, float> cases[] = {
      {ModuleKind::kStereoImage, 400.0f},  {ModuleKind::kOctave, 100.0f}, {ModuleKind::kEnvelope, 100.0f},
      {ModuleKind::kAcousticRoom, 100.0f}, {ModuleKind::kOctave, 400.0f}, {ModuleKind::kComp, 400.0f},
  };
  for (const auto& [module, width] : cases) {
    SCOPED_TRACE(::testing::Message() << cat::module_descriptor(module).id << " at " << width);
    GridScene g(module, width);
    g.ui->h.screen = {1180.0f, 2400.0f};
    const orvix_kit::primitives::Colour text = orvix_kit::theme::theme_tokens_for(g.ui->h.ctx).text;
    const ImU32 text_colour = IM_COL32(text.r, text.g, text.b, text.a);
    std::vector<rt::A11yNode> knobs;
    std::vector<ValueTextClearance> seen;
    g.ui->frame({});
    g.ui->frame({}, [&](const ImDrawData& data) {
      for (const rt::A11yNode& n : g.ui->h.ctx.accessibility_nodes()) {
        if (n.role != rt::A11yRole::slider || !n.enabled) continue;
        knobs.push_back(n);
        seen.push_back(value_text_clearance(data, n.rect, text_colour));
      }
    });
    ASSERT_FALSE(knobs.empty());
    for (std::size_t i = 0; i < knobs.size(); ++i) {
      EXPECT_FLOAT_EQ(knobs[i].rect.height(), 74.0f) << knobs[i].label;
      EXPECT_TRUE(seen[i].found) << knobs[i].label;
      EXPECT_FALSE(seen[i].crossed) << knobs[i].label;
    }
  }
}

TEST(ControlGrid, DisabledKnobsShowTheirHintOnlyInTheRoomAndTheStereoImage) {
  struct Case {
    ModuleKind module;
    std::string_view label;
    bool module_on;
    std::string_view off_key;  // set to 0 first, empty: none
    bool shown;
  };
  const Case cases[] = {
      {ModuleKind::kChorus, "Low Cut", true, "", true},
      {ModuleKind::kChorus, "Low Cut", false, "", false},
      {ModuleKind::kEnvelope, "Filter Morph", true, "", true},
      {ModuleKind::kEnvelope, "Filter Morph", false, "", false},
      {ModuleKind::kAcousticRoom, "Ducking Recovery", true, "duck_db", true},
      {ModuleKind::kAcousticRoom, "Ducking Recovery", false, "", true},
      {ModuleKind::kStereoImage, "Side Shelf Frequency", true, "shelf_gain", true},
  };
  for (const Case& c : cases) {
    GridScene g(c.module);
    g.block.enabled = c.module_on;
    if (!c.off_key.empty()) g.value(c.off_key) = 0.0f;
    g.ui->frame({});
    const auto n = g.ui->node(c.label);
    ASSERT_TRUE(n.has_value()) << c.label;
    EXPECT_EQ(tooltip_shown(*g.ui, n->rect.centre()), c.shown) << c.label << " module on " << c.module_on;
  }
}

TEST(ControlGrid, ClickingTheSelectedChipQueuesNothing) {
  GridScene g(ModuleKind::kOctave);
  g.value("range") = 0.0f;
  g.ui->frame({});
  g.ui->click(g.ui->centre_of("-1 octave"));
  EXPECT_TRUE(g.ui->log.empty());
  g.ui->click(g.ui->centre_of("-2 octaves"));
  ASSERT_EQ(g.ui->log.size(), 1u);
  const auto* s = std::get_if<act::SetControl>(&g.ui->log[0]);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->index, g.index("range"));
  EXPECT_EQ(s->value, 1.0f);
}

TEST(ControlGrid, TrackLowStopsOneSemitoneBelowTrackHigh) {
  GridScene g(ModuleKind::kOctave);
  g.value("engine") = 1.0f;
  g.value("track_high") = 220.0f;
  g.ui->frame({});
  g.ui->drag(g.ui->centre_of("Track Low"), {{0, -200}});
  const std::vector<float> v = set_values(g.ui->log, g.index("track_low"));
  ASSERT_FALSE(v.empty());
  EXPECT_NEAR(v.back(), 207.65f, 0.01f);
}

TEST(ControlGrid, KeyListenAndBypassDisableControls) {
  GridScene g(ModuleKind::kEnvelope);
  g.value("listen") = 1.0f;
  g.ui->frame({});
  for (std::string_view label : {"Filter Q", "Wet Trim", "Blend", "Filter Morph", "Low-End Protect"}) {
    const auto n = g.ui->node(label);
    ASSERT_TRUE(n.has_value()) << label;
    EXPECT_FALSE(n->enabled) << label;
  }
  ASSERT_TRUE(g.ui->node("Sweep Span").has_value());
  EXPECT_TRUE(g.ui->node("Sweep Span")->enabled);
  // A disabled knob ignores drags.
  g.ui->drag(g.ui->centre_of("Filter Q"), {{0, -40}});
  EXPECT_TRUE(set_values(g.ui->log, g.index("q")).empty());

  g.block.enabled = false;
  g.ui->frame({});
  std::size_t seen = 0;
  for (const rt::A11yNode& n : g.ui->h.ctx.accessibility_nodes()) {
    if (n.role == rt::A11yRole::slider || n.role == rt::A11yRole::button) {
      EXPECT_FALSE(n.enabled) << n.label;
      ++seen;
    }
  }
  EXPECT_GT(seen, 10u);
  // A bypassed module's grid keeps the theme's own accent.
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::theme_palette_dark();
  EXPECT_EQ(control_grid_tokens(t, orvix_kit::primitives::rgb(0x22c55e), false), t);
  EXPECT_EQ(control_grid_tokens(t, orvix_kit::primitives::rgb(0x22c55e), true).accent,
            orvix_kit::primitives::rgb(0x22c55e));
}

// The master level fader over -24..+12 on a 300-point row.
struct FaderScene {
  float value = 0.0f;
  ControlResponse last;
  ControlsHarness ui{[this](rt::Region& area, rumble_kiln::application::ActionQueue&) {
    FaderSpec desc;
    desc.default_value = 0.0f;
    desc.width = 300.0f;
    desc.id = "master-level";
    desc.value = &value;
    desc.caption = "Level";
    desc.min = -24.0f;
    desc.max = 12.0f;
    desc.bipolar = true;
    last = level_fader(area, desc);
  }};
  // The row is at (20, 20), 300 wide: the track runs from 26 to 314.
  static constexpr float kTrackLeft = 26.0f;
  static constexpr float kTrackWidth = 288.0f;
  rt::Vec2 at(float fraction) const { return {kTrackLeft + fraction * kTrackWidth, 48.0f}; }
};

TEST(LevelFader, PointerSetsAndFineDragMoves) {
  FaderScene f;
  f.ui.click(f.at(0.75f));
  EXPECT_NEAR(f.value, 3.0f, 1e-4);
  f.ui.drag(f.at(0.0f), {{-30, 0}});
  EXPECT_EQ(f.value, -24.0f);  // dragging past the end clamps
  f.value = -10.0f;
  f.ui.frame({});
  // Shift: the press lands without moving the value; a drag across the whole
  // track moves 15 % of the span.
  f.ui.drag(f.at(0.1f), {{FaderScene::kTrackWidth / 2, 0}, {FaderScene::kTrackWidth / 2, 0}}, true);
  EXPECT_NEAR(f.value, -10.0f + 5.4f, 1e-3);
  f.ui.double_click(f.at(0.9f));
  EXPECT_EQ(f.value, 0.0f);
}

TEST(LevelFader, KeysStoredNaNAndSignedZero) {
  FaderScene f;
  f.ui.click(f.at(0.5f));
  f.ui.key(rt::Key::Home);
  EXPECT_EQ(f.value, -24.0f);
  f.ui.key(rt::Key::End);
  EXPECT_EQ(f.value, 12.0f);

  f.value = kNaN;
  f.ui.frame({});
  const auto shown = f.ui.node("Level");
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->value, 0.0);      // NaN shows as 0 ...
  EXPECT_TRUE(std::isnan(f.value));  // ... and stays stored until edited
  f.ui.key(rt::Key::ArrowUp);
  EXPECT_NEAR(f.value, 0.36f, 1e-5);  // the step starts from what is shown

  // A double click restores the default, and the release that ends it does
  // not move the value again; -0 against +0 counts as a change.
  f.value = -0.0f;
  f.ui.frame({});
  const rt::Vec2 p = f.at(0.3f);
  bool changed = false;
  f.ui.frame({rt::PointerMovedEvent{p}});
  f.ui.frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}},
              rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}},
              rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
  changed = f.last.changed;
  f.ui.frame({});
  f.ui.frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
  EXPECT_TRUE(changed);
  EXPECT_EQ(f.value, 0.0f);
  EXPECT_FALSE(std::signbit(f.value));
}

}  // namespace

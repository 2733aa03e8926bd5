// The rack page's pure rules: where a dragged card lands, how each module's
// card groups its controls (over the real catalogue, both engines), which
// status line a card shows, the active count and the card drawn selected.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/views/rack/card_layout.hpp"
#include "rumble-kiln/views/rack/module_card.hpp"
#include "rumble-kiln/views/rack/rack_page.hpp"

namespace rumble_kiln::views::rack {
namespace {

namespace cat = engine::domain::catalogue;
namespace pi = orvix_studio_kit::i18n;
using K = ModuleKind;

// Three cards A, B, C: 0..100, 110..210, 220..320 (midpoints 50, 160, 270).
const std::vector<CardPlacement> kThree{
    {0, 0, 20.0f, 0.0f, 400.0f, 100.0f},
    {1, 1, 20.0f, 110.0f, 400.0f, 210.0f},
    {2, 2, 20.0f, 220.0f, 400.0f, 320.0f},
};

// Both dragged and target are positions in the card list, and marker_y is compared even in rows
// where marker is false, so the rule must fill it in when no line is drawn.
struct DropCase {
  const char* what;
  std::size_t dragged;
  float pointer_y;
  std::size_t target;
  bool marker;
  float marker_y;
};

// A card drops before the first card whose midpoint is strictly below the pointer, or after the
// last one. Taking the dragged card out shifts later slots down by one: A at 200 is above C's
// midpoint 270, so it goes before slot 2, which becomes target 1. If the target equals the old
// position, no marker shows.
TEST(RackDropRule, TargetsAndMarkers) {
  // The marker sits 2.5 above the top of the card that follows the drop point (C's top 220 gives
  // 217.5), or 2.5 below the last card's bottom (320 gives 322.5). Before the first card this goes
  // negative, to -2.5.
  const DropCase cases[] = {
      {"A above B's midpoint: its own place", 0, 100.0f, 0, false, 107.5f},
      {"A between B and C: between them", 0, 200.0f, 1, true, 217.5f},
      {"C above A's midpoint: first", 2, 20.0f, 0, true, -2.5f},
      {"the last card below every midpoint: stays", 2, 400.0f, 2, false, 322.5f},
      {"the first card below every midpoint: last", 0, 400.0f, 2, true, 322.5f},
      {"exactly on A's midpoint: B decides", 2, 50.0f, 1, true, 107.5f},
      {"exactly on the last midpoint: below every card", 0, 270.0f, 2, true, 322.5f},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DropResult r = rack_drop_index_at(kThree, c.dragged, c.pointer_y);
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.show_marker, c.marker);
    EXPECT_FLOAT_EQ(r.marker_y, c.marker_y);
    // The line spans the cards' own left and right edges, whatever the drop point.
    EXPECT_FLOAT_EQ(r.marker_left, 20.0f);
    EXPECT_FLOAT_EQ(r.marker_right, 400.0f);
  }
}

TEST(RackDropRule, EmptyListKeepsTheDraggedPosition) {
  // With no cards there is nothing to measure: the index comes back untouched, even though 3 is
  // outside the list, and the marker edges are zero.
  const DropResult r = rack_drop_index_at({}, 3, 120.0f);
  EXPECT_EQ(r.target, 3u);
  EXPECT_FALSE(r.show_marker);
  EXPECT_EQ(r.marker_left, 0.0f);
  EXPECT_EQ(r.marker_right, 0.0f);
}

// Keys not listed keep the module's default value. An unknown key fails the test but is skipped,
// because ASSERT macros need a void function and this one returns the block; the inner if keeps
// the empty index from being used.
ModuleBlock block_with(K module, bool enabled, std::initializer_list<std::pair<std::string_view, float>> values) {
  ModuleBlock b = engine::domain::rack::default_module_block(module);
  b.enabled = enabled;
  for (const auto& [key, v] : values) {
    const auto i = cat::module_param_index(cat::module_descriptor(module), key);
    EXPECT_TRUE(i.has_value()) << key;
    if (i) b.values[*i] = v;
  }
  return b;
}

// Every control the plan draws, each once, inside the module's controls.
void expect_sound_plan(K module, const ModuleDescriptor& d, const CardPlan& plan) {
  // One counter per control, shared by the primary, pre-section and section grids, so a control
  // drawn in two different places is caught too.
  std::vector<int> seen(d.controls.size(), 0);
  auto visit = [&](const GridPlan& g) {
    // A detail grid uses its range as two separate control indices, not as a span. Its end is
    // therefore a real control and must be below the size, while an ordinary grid's end is
    // exclusive and may equal it.
    if (g.detail) {
      // These checks come before the increments because a bad index would write outside seen.
      // ASSERT leaves this lambda only; the remaining grids are still visited.
      ASSERT_LT(g.range.first, d.controls.size());
      ASSERT_LT(g.range.end, d.controls.size());
      ++seen[g.range.first];
      ++seen[g.range.end];
      return;
    }
    ASSERT_LE(g.range.first, g.range.end);
    ASSERT_LE(g.range.end, d.controls.size());
    for (std::size_t i = g.range.first; i < g.range.end; ++i) ++seen[i];
  };
  for (const GridPlan& g : plan.primary) visit(g);
  for (const GridPlan& g : plan.before_sections) visit(g);
  for (const SectionPlan& s : plan.sections) {
    // A title has to be a text the English catalogue knows, since titles are written in English
    // and looked up there.
    EXPECT_TRUE(pi::product_lookup_found(pi::product_catalog(pi::CatalogLanguage::kEn), s.title).found) << s.title;
    for (const GridPlan& g : s.grids) visit(g);
  }
  EXPECT_LE(plan.sections.size(), 4u);
  // Zero is allowed: a plan may leave a control out, as the Classic layouts do with the sections'
  // controls. Only a second use fails.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_LE(seen[i], 1) << d.id << " control " << d.controls[i].key;
  (void)module;
}

// Each module is planned for all eight combinations of engine, listen and enabled, as those are
// the inputs that the tests below show changing a plan.
TEST(CardLayout, EveryModuleOfTheCatalogueHasASoundPlanWithEitherEngine) {
  for (const ModuleDescriptor& d : cat::module_catalogue()) {
    for (const float engine : {0.0f, 1.0f}) {
      for (const float listen : {0.0f, 1.0f}) {
        for (const bool enabled : {false, true}) {
          SCOPED_TRACE(std::string(d.id) + (engine >= 0.5f ? " studio" : " classic"));
          ModuleBlock b = engine::domain::rack::default_module_block(d.kind());
          b.enabled = enabled;
          // Modules without this key skip the write, so they run through the same combinations
          // with their defaults.
          if (const auto i = cat::module_param_index(d, "engine")) b.values[*i] = engine;
          if (const auto i = cat::module_param_index(d, "listen")) b.values[*i] = listen;
          const rk::expected<CardPlan, std::string> plan = card_plan(d.kind(), d, b);
          ASSERT_TRUE(plan.has_value()) << plan.error();
          expect_sound_plan(d.kind(), d, *plan);
        }
      }
    }
  }
}

TEST(CardLayout, ClassicOctaveAndChorusHaveNoSectionsAndStudioBringsThem) {
  for (const K module : {K::kOctave, K::kChorus}) {
    const ModuleDescriptor& d = cat::module_descriptor(module);
    // An engine value of 0 is Classic and 1 is Studio; the same descriptor serves both, so the
    // block's value alone decides whether sections appear.
    const auto classic = card_plan(module, d, block_with(module, true, {{"engine", 0.0f}}));
    const auto studio = card_plan(module, d, block_with(module, true, {{"engine", 1.0f}}));
    ASSERT_TRUE(classic && studio);
    EXPECT_TRUE(classic->sections.empty()) << d.id;
    EXPECT_EQ(studio->sections.size(), 3u) << d.id;
  }
  // The Classic octave shows its mode switch, then its first two controls.
  const auto octave =
      card_plan(K::kOctave, cat::module_descriptor(K::kOctave), block_with(K::kOctave, true, {{"engine", 0.0f}}));
  ASSERT_TRUE(octave);
  // Ranges are half-open: {2, 3} is control 2 alone and {0, 2} is controls 0 and 1. The card's
  // order therefore differs from the catalogue's, and swapping the two grids would be a visible
  // change.
  EXPECT_EQ(octave->primary, (std::vector<GridPlan>{{{2, 3}, false}, {{0, 2}, false}}));
}

TEST(CardLayout, SectionTitlesFollowTheListenFlags) {
  const ModuleDescriptor& env = cat::module_descriptor(K::kEnvelope);
  const auto on = card_plan(K::kEnvelope, env, block_with(K::kEnvelope, true, {{"engine", 1.0f}, {"listen", 1.0f}}));
  // Listen is still 1 here; only enabled differs. A bypassed module must not claim that its
  // sidechain monitor is on.
  const auto off = card_plan(K::kEnvelope, env, block_with(K::kEnvelope, false, {{"engine", 1.0f}, {"listen", 1.0f}}));
  ASSERT_TRUE(on && off);
  EXPECT_EQ(on->sections[2].title, "Sidechain monitor on");
  EXPECT_EQ(off->sections[2].title, "Sidechain");
  const ModuleDescriptor& exp = cat::module_descriptor(K::kExpander);
  const auto listening = card_plan(K::kExpander, exp, block_with(K::kExpander, true, {{"listen", 1.0f}}));
  ASSERT_TRUE(listening);
  EXPECT_EQ(listening->sections[1].title, "Sidechain monitor on");
  EXPECT_EQ(listening->sections[1].grids.size(), 2u);
}

// A descriptor cut short: the keys the plan needs are missing.
ModuleDescriptor cut(K module, std::size_t count) {
  // The descriptor is a copy, so narrowing its controls leaves the catalogue as it was. The count
  // must not exceed the module's number of controls.
  ModuleDescriptor d = cat::module_descriptor(module);
  d.controls = d.controls.first(count);
  return d;
}

TEST(CardLayout, AMissingKeyNamesItself) {
  struct Case {
    K module;
    std::size_t keep;
    float engine;
    std::string_view message;
  };
  // Each row keeps only the first few controls, so a key the plan needs later is gone. The error
  // text names the missing group, and the plan fails as a whole instead of leaving a gap in the
  // card.
  const Case cases[] = {
      {K::kOctave, 4, 1.0f, "studio detail controls"},
      {K::kEnvelope, 8, 1.0f, "studio detail controls"},
      {K::kChorus, 8, 1.0f, "chorus phase"},
      {K::kDynamicEq, 6, 0.0f, "Dynamic EQ detector"},
      {K::kExpander, 6, 0.0f, "expander detector"},
      {K::kAcousticRoom, 6, 0.0f, "room modulation"},
      {K::kStereoImage, 2, 0.0f, "stereo image primary control"},
  };
  for (const Case& c : cases) {
    const ModuleDescriptor d = cut(c.module, c.keep);
    ModuleBlock b = engine::domain::rack::default_module_block(c.module);
    b.enabled = true;
    // The key is looked up in the shortened descriptor, so nothing is written if the cut removed
    // it or the module has no engine.
    if (const auto i = cat::module_param_index(d, "engine")) b.values[*i] = c.engine;
    const auto plan = card_plan(c.module, d, b);
    ASSERT_FALSE(plan.has_value()) << d.id;
    EXPECT_EQ(plan.error(), c.message);
  }
}

TEST(CardStatus, TextsFollowListenMonitorAndTheExpandedFlag) {
  struct Case {
    const char* what;
    K module;
    bool enabled;
    // An initializer_list owns nothing. Its backing array lives as long as the cases array it is
    // brace-initialised in, so a Case copied out to outlive that array would dangle.
    std::initializer_list<std::pair<std::string_view, float>> values;
    bool expanded;
    std::optional<std::string_view> text;
  };
  // The expander shows its line only while collapsed; expanded, its section title already says so.
  // The stereo image shows solo in both states: monitor 1 is mid, 2 is side, 0 gives no line. The
  // bytes C2 B7 are a UTF-8 middle dot, and the space after them ends the hex escape, which would
  // otherwise swallow the C of Centered.
  const Case cases[] = {
      {"dynamic EQ listening", K::kDynamicEq, true, {{"listen", 1.0f}}, true, "Sidechain monitor on"},
      {"dynamic EQ not listening", K::kDynamicEq, true, {{"listen", 0.0f}}, true, std::nullopt},
      {"dynamic EQ bypassed", K::kDynamicEq, false, {{"listen", 1.0f}}, true, std::nullopt},
      {"expander collapsed", K::kExpander, true, {{"listen", 1.0f}}, false, "Sidechain monitor on"},
      {"expander expanded", K::kExpander, true, {{"listen", 1.0f}}, true, std::nullopt},
      {"stereo image mid solo", K::kStereoImage, true, {{"monitor", 1.0f}}, true, "Mid Solo \xC2\xB7 Centered"},
      {"stereo image side solo", K::kStereoImage, true, {{"monitor", 2.0f}}, false, "Side Solo \xC2\xB7 Centered"},
      {"stereo image stereo", K::kStereoImage, true, {{"monitor", 0.0f}}, true, std::nullopt},
      {"a compressor listening", K::kComp, true, {{"listen", 1.0f}}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ModuleBlock b = block_with(c.module, c.enabled, c.values);
    EXPECT_EQ(card_status_english(c.module, cat::module_descriptor(c.module), b, c.expanded), c.text);
    if (c.text) {
      EXPECT_TRUE(pi::product_lookup_found(pi::product_catalog(pi::CatalogLanguage::kEn), *c.text).found);
    }
  }
}

TEST(RackCounter, CountsAtMostSixteenChainEntries) {
  RackState rack = engine::domain::rack::default_rack_state();
  const ActiveCount normal = rack_active_count(rack);
  EXPECT_EQ(normal.total, 12u);
  EXPECT_EQ(normal.active, 4u);
  // Fills all sixteen slots with distinct, enabled modules, so every entry within the limit counts
  // as active.
  for (std::size_t i = 0; i < 16; ++i) {
    rack.chain.kinds[i] = static_cast<K>(i);
    rack.modules[i].enabled = true;
  }
  // A length beyond the sixteen filled entries must be cut to 16 before the walk, or the count
  // would read past them.
  rack.chain.length = 40;
  const ActiveCount full = rack_active_count(rack);
  EXPECT_EQ(full.total, 16u);
  EXPECT_EQ(full.active, 16u);
}

TEST(CardList, WithNothingSelectedTheCompressorIsTheSelectedCard) {
  application::UiState ui;
  EXPECT_EQ(card_list_selected(ui), cat::module_index(K::kComp));
  // The selection is a catalogue index, not a chain position, and the lookup takes no rack, so
  // reordering cards cannot change it.
  ui.selected_module = cat::module_index(K::kDelay);
  EXPECT_EQ(card_list_selected(ui), cat::module_index(K::kDelay));
}

TEST(CardList, AFlagNeverSetFollowsTheEnabledFlag) {
  const RackState rack = engine::domain::rack::default_rack_state();
  application::UiState ui;
  EXPECT_TRUE(card_expanded(ui, rack, K::kComp));
  EXPECT_FALSE(card_expanded(ui, rack, K::kGate));
  // The flag has three states: unset follows enabled, while an explicit value wins. The compressor
  // is still enabled here, yet its card now stays closed.
  ui.card_expanded[cat::module_index(K::kComp)] = false;
  EXPECT_FALSE(card_expanded(ui, rack, K::kComp));
}

}  // namespace
}  // namespace rumble_kiln::views::rack

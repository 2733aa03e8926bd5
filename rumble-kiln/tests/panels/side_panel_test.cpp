// The side panel through the headless harness: tabs, module tiles, the
// voices rail's filter, chips and rows.
#include <gtest/gtest.h>

#include <string>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/views/panels/side/side_panel.hpp"

namespace rumble_kiln::views::panels::side {
namespace {

namespace rt = orvix_kit::runtime;
using shell::shell_test::ShellHarness;
using K = engine::domain::catalogue::ModuleKind;

// Tests the side panel at two levels: plain helpers (tile states, hover texts, voice matching) are
// called directly with tables of cases, and the drawn panel is judged by its accessibility nodes,
// its UI state and the actions it queues. The fixture seeds the default rack and four voices;
// frame() draws the panel, centre_of() finds a node in what was last drawn, and click() turns that
// point into pointer events for two more frames. A test must therefore draw a frame before its
// first click or lookup.
struct SidePanel : ::testing::Test {
  SidePanel() {
    h.accessibility = true;
    h.vm.current_rack = engine::domain::rack::default_rack_state();
    // The flag marks a user voice, so one user voice stands first, followed by three factory
    // voices.
    h.vm.voice_listing = {{"Mine", true}, {"Studio DI", false}, {"Velvet Slap", false}, {"Disco Octave", false}};
  }
  void frame(std::vector<rt::InputEvent> events = {}) {
    // Cleared before each draw, so a true value afterwards can only have been set during that
    // frame.
    h.ui.shortcuts_blocked = false;
    h.frame(std::move(events), [&](rt::Region& root) {
      rt::Region panel = root.child("side", rt::Rect{{10, 10}, {242, 740}});
      draw_side_panel_tabs(panel, h.vm, h.ui, h.actions);
    });
  }
  // A missing label fails the test and yields (0, 0), which lies outside the panel at (10, 10), so
  // a following click hits no control in it.
  rt::Vec2 centre_of(std::string_view label) {
    const auto n = h.node(label);
    EXPECT_TRUE(n.has_value()) << label;
    return n ? rt::Vec2{(n->rect.min.x + n->rect.max.x) / 2, (n->rect.min.y + n->rect.max.y) / 2} : rt::Vec2{};
  }
  // Press and release go into separate frames, and callers check after the release. The clock is
  // not moved here, so a test that must avoid a double-click advances h.time_s itself.
  void click(std::string_view label) {
    const rt::Vec2 p = centre_of(label);
    frame({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
    frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
  }
  void modules_tab() {
    h.ui.side_panel_tab = 1;
    frame();
  }
  ShellHarness h;
};

TEST(ModuleTile, six_states_take_the_first_matching_row) {
  struct Case {
    bool in_chain, enabled, selected, hovered;
    TileState state;
  };
  // Selection and the enabled flag count only inside the chain: {false, false, true, true} gives
  // absent_hovered although selected is set. Inside it, selection beats bypass, and hover matters
  // only for a bypassed tile that is not selected.
  const Case cases[] = {
      {true, true, true, true, TileState::selected_in_chain}, {true, false, true, false, TileState::selected_in_chain},
      {true, true, false, true, TileState::enabled},          {true, false, false, true, TileState::bypassed_hovered},
      {true, false, false, false, TileState::bypassed},       {false, false, true, true, TileState::absent_hovered},
      {false, true, false, false, TileState::absent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(module_tile_state(c.in_chain, c.enabled, c.selected, c.hovered), c.state)
        << c.in_chain << c.enabled << c.selected << c.hovered;
  }
  const ThemeTokens t = components::theme::app_theme_tokens(shell::shell_test::kDarkAmber, true);
  const auto accent = orvix_kit::primitives::rgb(0x38bdf8);
  EXPECT_EQ(module_tile_colours(TileState::selected_in_chain, t, accent).outline, accent);
  EXPECT_EQ(module_tile_colours(TileState::selected_in_chain, t, accent).outline_width, 1.35f);
  EXPECT_EQ(module_tile_colours(TileState::enabled, t, accent).fill, t.raised);
  // An absent tile's hover outline is a fixed colour scaled by 0.7; the accent passed in plays no
  // part.
  EXPECT_EQ(module_tile_colours(TileState::absent_hovered, t, accent).outline,
            orvix_kit::primitives::colour_scaled(orvix_kit::primitives::rgb(0x2dd4bf), 0.7f));
}

TEST(ModuleTile, hover_texts) {
  EXPECT_EQ(module_tile_hover_text("Bass saturation", false, false),
            "Bass saturation \xE2\x80\x94 Click to insert into chain");
  // The last word names what the double-click would do, so an enabled module offers bypass and a
  // disabled one enable.
  EXPECT_EQ(module_tile_hover_text("Comp", true, true),
            "Comp \xE2\x80\x94 Click to focus \xC2\xB7 Double-click to bypass");
  EXPECT_EQ(module_tile_hover_text("Comp", true, false),
            "Comp \xE2\x80\x94 Click to focus \xC2\xB7 Double-click to enable");
}

TEST_F(SidePanel, tiles_insert_focus_and_toggle_modules) {
  modules_tab();
  // With nothing selected, the compressor tile is drawn selected.
  ASSERT_TRUE(h.node("Comp").has_value());
  EXPECT_EQ(h.node("Comp")->selected, std::optional<bool>(true));
  EXPECT_EQ(h.node("Gate")->selected, std::optional<bool>(false));
  // Tiles cover the whole catalogue, indices 0 to 15, whether or not the module is in the chain.
  // The index is printed through int because a uint8_t would stream as a character.
  for (std::uint8_t k = 0; k < 16; ++k) {
    EXPECT_TRUE(h.node(engine::domain::catalogue::module_descriptor(static_cast<K>(k)).display_name)) << int(k);
  }

  // Stereo Image is not in the default chain, so its tile inserts instead of selecting.
  click("Stereo Image");
  EXPECT_TRUE(h.has_action(application::action::AddModule{15}));

  // A second passes so that this click cannot pair with the previous one as a double-click.
  h.time_s += 1.0;
  click("Comp");
  EXPECT_TRUE(h.has_action(application::action::SelectModule{1}));
  // The panel only leaves a request here; the rack page is what expands the card, scrolls to it
  // and clears the value.
  EXPECT_EQ(h.ui.reveal_module, 1);
  EXPECT_EQ(h.vm.current_rack, engine::domain::rack::default_rack_state()) << "the chain is untouched";

  h.time_s += 1.0;
  // No time is added after this click, so the next press on the same spot makes a double-click.
  // The toggle is checked before the release: it fires on the press, and turns EQ (index 3) off
  // because it starts enabled.
  click("EQ");
  const rt::Vec2 eq = centre_of("EQ");
  frame({rt::PointerButtonEvent{eq, rt::PointerButton::primary, true, {}}});
  EXPECT_TRUE(h.has_action(application::action::SetModuleEnabled{false, 3}));
  frame({rt::PointerButtonEvent{eq, rt::PointerButton::primary, false, {}}});
  EXPECT_EQ(h.fallback_lookups(), 0u);
}

TEST(VoiceFilter, names_and_categories) {
  struct Case {
    std::string_view name;
    bool user;
    std::string_view filter;
    std::uint8_t category;
    bool matches;
  };
  // Text and category must both match: "slap" passes with category 2 but fails with category 0 for
  // the same voice. Letter case is ignored, beyond ASCII too.
  const Case cases[] = {
      {"Velvet Slap", false, "   ", kAllCategories, true},  // only spaces count as empty
      {"Velvet Slap", false, "SLAP", kAllCategories, true},
      {"Velvet Slap", false, "slap", 2, true},   // Funk
      {"Velvet Slap", false, "slap", 0, false},  // Studio
      {"Velvet Slap", false, "rock", kAllCategories, false},
      {"\xC3\x89tude", false, "\xC3\xA9t", kAllCategories, true},  // é finds É
      {"Velvet Slap", true, "", kAllCategories, false},            // user voices are not factory matches
  };
  for (const Case& c : cases) {
    EXPECT_EQ(voice_matches_category(VoiceEntry{std::string(c.name), c.user}, c.filter, c.category), c.matches)
        << c.name << " / " << c.filter << " / " << int(c.category);
  }
  EXPECT_TRUE(voice_name_matches("Mine", " \t "));
  const std::vector<VoiceEntry> voices{{"Velvet Slap", false}, {"Studio DI", false}};
  // This lookup trims and ignores case but needs the whole name, so "studio" finds nothing. A
  // blank query also finds nothing, whereas a blank filter matches every name.
  ASSERT_TRUE(find_voice_by_name(voices, " studio di "));
  EXPECT_EQ(find_voice_by_name(voices, " studio di ")->name, "Studio DI");
  EXPECT_FALSE(find_voice_by_name(voices, "studio"));
  EXPECT_FALSE(find_voice_by_name(voices, "   "));
  EXPECT_FALSE(find_voice_by_name({}, "Studio DI"));
}

TEST_F(SidePanel, rows_load_voices_but_the_current_one) {
  frame();
  ASSERT_TRUE(h.node("Studio DI").has_value());
  // The default rack's voice is Studio DI, which is why its row is selected and clicking it queues
  // no load.
  EXPECT_EQ(h.node("Studio DI")->selected, std::optional<bool>(true));
  click("Studio DI");
  EXPECT_TRUE(h.actions.empty());
  click("Velvet Slap");
  EXPECT_TRUE(h.has_action(application::action::LoadVoice{application::VoiceRequest{"Velvet Slap", false}}));
  click("Mine");
  EXPECT_TRUE(h.has_action(application::action::LoadVoice{application::VoiceRequest{"Mine", true}}));
  // The delete item names its voice for assistive technology.
  click("Delete Mine");
  EXPECT_TRUE(h.has_action(application::action::RequestDeleteVoice{"Mine"}));
  EXPECT_EQ(h.fallback_lookups(), 0u);
}

TEST_F(SidePanel, rows_keep_the_listing_order) {
  // The names differ only in case, so a lookup or sort that folded case could merge or swap the
  // rows.
  h.vm.voice_listing = {{"Bass", false}, {"bass", false}};
  frame();
  const auto a = h.node("Bass"), b = h.node("bass");
  ASSERT_TRUE(a && b);
  EXPECT_LT(a->rect.min.y, b->rect.min.y);
}

TEST_F(SidePanel, chips_filter_and_a_second_click_returns_to_all) {
  frame();
  click("Funk");
  EXPECT_EQ(h.ui.voice_category, 2);
  // No extra frame is drawn after the click, so the rows must already follow the new category in
  // the release frame.
  EXPECT_TRUE(h.node("Velvet Slap").has_value());
  EXPECT_FALSE(h.node("Studio DI").has_value());
  click("Funk");
  EXPECT_EQ(h.ui.voice_category, kAllCategories);
  click("Rock");
  click("All");
  EXPECT_EQ(h.ui.voice_category, kAllCategories);
}

TEST_F(SidePanel, the_search_field_filters_and_blocks_shortcuts_while_focused) {
  frame();
  EXPECT_FALSE(h.ui.shortcuts_blocked);
  const auto field = h.node("Find a voice");
  ASSERT_TRUE(field.has_value());
  click("Find a voice");
  frame({rt::TextEvent{"velvet"}});
  // frame() reset the flag just before drawing, so the focused field has to raise it anew in each
  // frame.
  EXPECT_TRUE(h.ui.shortcuts_blocked);
  frame();
  EXPECT_EQ(h.ui.voice_filter_text, "velvet");
  EXPECT_TRUE(h.node("Velvet Slap").has_value());
  EXPECT_FALSE(h.node("Studio DI").has_value());
  // The text filter applies to user voices as well as factory ones.
  EXPECT_FALSE(h.node("Mine").has_value());
  EXPECT_EQ(no_voice_match_text("  zzz  ", false), "No voice matches \xE2\x80\x9Czzz\xE2\x80\x9D");
  EXPECT_EQ(h.fallback_lookups(), 0u);
}

// A long voice list in a short window shows a bar beside the rows; dragging
// its handle to the bottom brings the last voice into view.
TEST_F(SidePanel, the_voice_list_scrolls_by_dragging_its_bar) {
  h.vm.voice_listing.clear();
  // Starting at 100 gives labels of equal length, "Voice 100" to "Voice 131".
  for (int i = 0; i < 32; ++i) h.vm.voice_listing.push_back({"Voice " + std::to_string(100 + i), false});
  const rt::Rect panel{{10, 10}, {242, 300}};
  const auto short_frame = [&](std::vector<rt::InputEvent> events = {}) {
    h.frame(std::move(events), [&](rt::Region& root) {
      rt::Region side = root.child("side", panel);
      draw_side_panel_tabs(side, h.vm, h.ui, h.actions);
    });
  };
  short_frame();
  short_frame();
  const auto field = h.node("Find a voice");
  const auto first = h.node("Voice 100");
  ASSERT_TRUE(field && first && h.node("Voice 131"));
  // Rows outside the visible part still report nodes, which lets the test measure where the last
  // one lies before scrolling.
  EXPECT_GT(h.node("Voice 131")->rect.min.y, panel.max.y);
  // The bar runs down the rail's right edge.
  const rt::Vec2 grab{panel.max.x - 3.0f, first->rect.min.y + 2.0f};
  short_frame({rt::PointerMovedEvent{grab}, rt::PointerButtonEvent{grab, rt::PointerButton::primary, true, {}}});
  // 1000 points is far more than the panel's height of 290, so the handle is driven to its end
  // stop whatever its length.
  short_frame({rt::PointerMovedEvent{{grab.x, grab.y + 1000.0f}}});
  short_frame({rt::PointerButtonEvent{{grab.x, grab.y + 1000.0f}, rt::PointerButton::primary, false, {}}});
  short_frame();
  const auto last = h.node("Voice 131");
  ASSERT_TRUE(last.has_value());
  EXPECT_LE(last->rect.max.y, panel.max.y);
  // The last row must also lie below the search field, not merely above the panel's bottom edge.
  EXPECT_GT(last->rect.min.y, field->rect.max.y);
  // The press on the bar loaded no voice.
  EXPECT_TRUE(h.actions.empty());
}

}  // namespace
}  // namespace rumble_kiln::views::panels::side

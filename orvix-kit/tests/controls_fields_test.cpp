/*
 * Checks the rules that lay out text fields, search fields and settings rows, and the matching of
 * search queries. Nearly all of it calls functions directly with hand-picked widths, including
 * values just on either side of a threshold. The last test draws a real settings row and compares
 * its height with what the rule functions predict, so that measuring and painting stay in
 * agreement.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "orvix-kit/components/field_geometry.hpp"
#include "orvix-kit/components/search_match.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

// A request below the minimum is raised to it, so 30 becomes 64. The fallback gives way to a
// smaller available width, even one below the minimum, but not below 24: 40 stays 40 and 10
// becomes 24. A NaN request takes the available width, and if that is not finite either, the
// result is 240.
TEST(FieldWidthRule, table) {
  struct Case {
    std::optional<float> requested;
    float fallback, minimum, available, want;
  } cases[] = {
      {std::nullopt, 260, 64, 500, 260}, {std::nullopt, 260, 64, 100, 100}, {std::nullopt, 280, 72, 500, 280},
      {30.0f, 260, 64, 500, 64},         {30.0f, 280, 72, 500, 72},         {NAN, 260, 64, 500, 500},
      {std::nullopt, 260, 64, 10, 24},   {std::nullopt, 260, 64, 40, 40},   {std::nullopt, 260, 64, INFINITY, 260},
      {30.0f, 260, 64, NAN, 64},         {NAN, 260, 64, NAN, 240},          {INFINITY, 280, 72, INFINITY, 240},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(field_width_rule(c.requested, c.fallback, c.minimum, c.available), c.want)
        << c.requested.value_or(-1) << " avail " << c.available;
  }
}

// The third argument selects the monospace font size, 11.5 at this density. The tokens are
// compact, so the automatic size resolves to a height of 24.
TEST(FieldSizeRule, density_and_monospace) {
  theme::ThemeTokens t = theme::theme_palette_dark();
  t.comfortable = false;
  const FieldSize s = field_size(theme::SizeVariant::automatic, t, true);
  EXPECT_EQ(s.height, 24.0f);
  EXPECT_EQ(s.font_size, 11.5f);
  EXPECT_EQ(field_size(theme::SizeVariant::large, t, false).radius, 6.0f);
}

// Each extra takes space from its own side of a text area inset by 10: an icon moves the left edge
// from 10 to 26, and a trailing text of 30 moves the right edge to 260 - 38 = 222. An overlong
// leading label stops at 76 in a field of 100, which keeps 24 points for text at the cost of the
// right padding.
TEST(TextFieldInsets, table) {
  struct Case {
    const char* name;
    TextFieldInsetInput in;
    float left, right;
  } cases[] = {
      {"plain", {.x0 = 0, .x1 = 260}, 10, 250},
      {"icon", {.x0 = 0, .x1 = 260, .icon = true}, 26, 250},
      {"secret", {.x0 = 0, .x1 = 260, .secret = true}, 10, 234},
      {"secret never has a check", {.x0 = 0, .x1 = 260, .secret = true, .valid = true}, 10, 234},
      {"valid", {.x0 = 0, .x1 = 260, .valid = true}, 10, 240},
      {"trailing text", {.x0 = 0, .x1 = 260, .trailing_text_width = 30, .has_trailing_text = true}, 10, 222},
      {"long leading label", {.x0 = 0, .x1 = 100, .leading_label_width = 400, .has_leading_label = true}, 76, 100},
      {"long label, secret",
       {.x0 = 0, .x1 = 100, .leading_label_width = 400, .has_leading_label = true, .secret = true},
       76,
       100},
  };
  for (const Case& c : cases) {
    const TextFieldInsets r = text_field_insets(c.in);
    EXPECT_FLOAT_EQ(r.text.left, c.left) << c.name;
    EXPECT_FLOAT_EQ(r.text.right, c.right) << c.name;
    // These two hold for every row: the text keeps at least 24 points and does not run past the
    // field's right edge.
    EXPECT_GE(r.text.right - r.text.left, 24.0f) << c.name;
    EXPECT_LE(r.text.right, c.in.x1) << c.name;
    if (c.in.secret) {
      // The space for the secret field's button is kept even when the text area reaches the right
      // edge, and the valid flag adds no check mark beside it.
      EXPECT_GE(r.right, 26.0f) << c.name;
      EXPECT_EQ(r.check, 0.0f) << c.name;
    }
  }
}

// Narrow fields drop their extras: at 63 the glyph is gone, and at 51 the clear button too. A
// badge that is not drawn still reserves its space, so the right edge stays at 238 whether or not
// the field has focus and the text does not shift. A badge of 20 takes 42 points, while one of 4
// takes 32 instead of 26, so narrow badges have a floor.
TEST(SearchFieldInsets, glyph_clear_and_badge_by_width) {
  struct Case {
    float w;
    bool empty;
    std::optional<float> badge;
    bool focused;
    bool glyph, clear, badge_drawn;
    float left, right;
  } cases[] = {
      {280, false, std::nullopt, false, true, true, false, 28, 252},
      {63, false, std::nullopt, false, false, true, false, 4, 35},
      {51, false, std::nullopt, false, false, false, false, 4, 43},
      {280, true, 20.0f, false, true, false, true, 28, 238},
      {95, true, 20.0f, false, true, false, false, 28, 53},
      {280, true, 20.0f, true, true, false, false, 28, 238},
      {280, true, 4.0f, false, true, false, true, 28, 248},
      {280, true, std::nullopt, false, true, false, false, 28, 272},
  };
  for (const Case& c : cases) {
    const SearchFieldInsets r = search_field_insets(0, c.w, c.empty, c.badge, c.focused);
    EXPECT_EQ(r.glyph, c.glyph) << c.w;
    EXPECT_EQ(r.clear, c.clear) << c.w;
    EXPECT_EQ(r.badge_drawn, c.badge_drawn) << c.w;
    EXPECT_FLOAT_EQ(r.text.left, c.left) << c.w;
    EXPECT_FLOAT_EQ(r.text.right, c.right) << c.w;
  }
}

// A match in either of an item's two strings is enough. Lower-casing reaches beyond ASCII, so É
// matches é, but the accent stays significant and é does not match e. A query that is empty after
// trimming matches the items it is tried on.
TEST(SearchMatch, trimmed_lower_cased_substrings_without_accent_folding) {
  struct Case {
    const char* query;
    SearchItem item;
    bool match;
  } cases[] = {
      {"  Drive ", {"Overdrive", std::nullopt}, true},
      {"  Drive ", {"Fuzz", "DRIVE stage"}, true},
      {"drive", {"Fuzz", std::nullopt}, false},
      {"é", {"e", std::nullopt}, false},
      {"é", {"Égaliseur", std::nullopt}, true},
      {"ПРИВОД", {"привод", std::nullopt}, true},
      {"\u3000gain\u00a0", {"Input GAIN", std::nullopt}, true},  // Unicode spaces trimmed
      {"   ", {"anything", std::nullopt}, true},
      {"", {"", std::nullopt}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search_item_matches(prepare_search_query(c.query), c.item), c.match) << c.query;
  }
  const SearchItem items[] = {{"Overdrive", std::nullopt}, {"Chorus", std::nullopt}, {"Drive", std::nullopt}};
  const auto found = collect_search_matches(prepare_search_query("drive"), items);
  ASSERT_EQ(found.size(), 2u);
  // Matches keep the order of the input, and first holds the index into it, so the skipped
  // "Chorus" leaves a gap between 0 and 2.
  EXPECT_EQ(found[0].first, 0u);
  EXPECT_EQ(found[1].first, 2u);
}

}  // namespace
}  // namespace orvix_kit::testing

#include "kit_fixture.hpp"
#include "orvix-kit/components/settings_row.hpp"
#include "orvix-kit/components/toggle_switch.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

// A row with a hint stacks below 440 and one without below 300; exactly at the limit it is still
// side by side. The label column is then 48 % of the width: 440 * 0.48 = 211.2.
TEST(SettingsRowRules, breakpoints_label_column_and_height_floor) {
  struct Case {
    float avail;
    bool hint;
    bool stacked;
    float label_column;
  } cases[] = {{439, true, true, 0}, {440, true, false, 211.2f}, {300, false, false, 144}, {299, false, true, 0}};
  for (const Case& c : cases) {
    const SettingsRowLayout l = settings_row_layout(c.avail, c.hint);
    EXPECT_EQ(l.stacked, c.stacked) << c.avail;
    // Stacked rows have no side-by-side column to compare, so their 0 in the table is just a
    // filler.
    if (!c.stacked) {
      EXPECT_FLOAT_EQ(l.label_column, c.label_column) << c.avail;
    }
  }
  EXPECT_EQ(settings_row_side_by_side_height(20, 18), 28.0f);
  EXPECT_EQ(settings_row_side_by_side_height(20, 30), 30.0f);
  EXPECT_EQ(settings_row_label_column(true, 50), 40.0f);
  // The painted label gets what the control and half the spacing leave: 500 - 100 - 4 = 396. Here
  // that would be 300 - 280 - 4 = 16, so the floor of 60 applies.
  EXPECT_EQ(settings_row_painted_label_width(300, 280, 8), 60.0f);
  EXPECT_EQ(settings_row_painted_label_width(500, 100, 8), 396.0f);
}

// At 460 wide the label column would be about 221, but a control of 300 leaves the label far less.
// The row has to be measured at that smaller width, or the wrapped label would be taller than its
// row.
TEST(SettingsRow, label_measured_where_painted_beside_a_wide_control) {
  KitFixture kit;
  theme::install_global_theme(theme::theme_palette_dark(), kit.ctx);
  const std::string label =
      "A very long translated label that wraps over several lines beside a wide control in the row";
  float row_h = 0, label_h_at_painted = 0;
  Rect control_rect;
  const auto build = [&](Region& root) {
    Region r = root.child("row", {{0, 0}, {460, 400}});
    const ControlResponse resp = settings_row(r, kNoIcon, label, std::nullopt, [&](Region& cell) {
      KitButton wide{.label = "x", .min_width = 300.0f};
      const ControlResponse b = button_show(wide, cell);
      control_rect = b.rect;
      return b;
    });
    row_h = resp.rect.height();
    const float painted = settings_row_painted_label_width(460, 300, r.style().spacing.item_spacing.x);
    label_h_at_painted = settings_row_height(theme::current_theme_tokens(r), kNoIcon, label, std::nullopt, painted);
  };
  kit.frame(build);
  // The checks below read the values captured by this second frame, after the layout has had one
  // frame to settle.
  kit.frame(build);
  EXPECT_FLOAT_EQ(control_rect.max.x, 460.0f);  // at the right end
  // The label has to be taller than the row's minimum of 28, or that floor would hide a height
  // measured at the wrong width.
  EXPECT_GT(label_h_at_painted, 28.0f);
  EXPECT_FLOAT_EQ(row_h, label_h_at_painted);
  // Settled: a frame without changes asks for no repaint.
  const FrameResult idle = kit.frame(build);
  EXPECT_EQ(idle.passes, 1);
}

}  // namespace
}  // namespace orvix_kit::testing

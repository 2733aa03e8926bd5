/*
 * Checks the sizes and click behaviour of rows, cards, empty states and dividers, and then the
 * language row. Each draw goes through a helper that runs one frame with a fixed 400-wide column
 * and hands back the control's response, so sizes can be compared with sums of their parts.
 * Interactions are spread over several such calls, with the press and the release in separate
 * frames and state kept in the fixture's context between them.
 */
#include <gtest/gtest.h>

#include "kit_fixture.hpp"
#include "orvix-kit/components/rows_and_cards.hpp"
#include "orvix-kit/components/search_match.hpp"
#include "orvix-kit/components/settings_row.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/language_memory.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

class RowsAndCards : public ::testing::Test {
 protected:
  void SetUp() override { theme::install_global_theme(theme::theme_palette_dark(), kit.ctx); }
  // Runs one frame with the given input and draws into a column from (20, 20) to (420, 460). The
  // response is copied out of the frame callback so it can be checked afterwards.
  template <class F>
  ControlResponse in_column(F&& draw, std::vector<InputEvent> ev = {}) {
    ControlResponse r;
    kit.frame(std::move(ev), [&](Region& root) {
      Region col = root.child("col", {{20, 20}, {420, 460}});
      r = draw(col);
    });
    return r;
  }
  KitFixture kit;
};

TEST_F(RowsAndCards, list_row_heights_by_density_and_separator) {
  struct Case {
    bool comfortable, separator;
    float height;
  } cases[] = {{true, false, 30}, {true, true, 31}, {false, false, 26}, {false, true, 27}};
  // Density is a theme token, so the theme is installed anew for each case. Comfortable rows are
  // 30 high and the others 26; a separator adds 1.
  for (const Case& c : cases) {
    ThemeTokens t = theme::theme_palette_dark();
    t.comfortable = c.comfortable;
    theme::install_global_theme(t, kit.ctx);
    const ControlResponse r = in_column([&](Region& col) {
      return list_row_show(col, {.label = "Sample rate", .value = "48 kHz", .separator = c.separator});
    });
    EXPECT_FLOAT_EQ(r.rect.height(), c.height);
    EXPECT_FLOAT_EQ(r.rect.width(), 400.0f);
  }
}

TEST_F(RowsAndCards, panel_row_block_height_and_upper_case_kicker) {
  // Upper-casing has to cover Cyrillic as well as Latin and leave the middle dot as it is.
  EXPECT_EQ(unicode_upper("voices · привод"), "VOICES · ПРИВОД");
  struct Case {
    PanelRow row;
    float height;
  } cases[] = {
      {{.title = "Rack"}, 15.5f},
      {{.kicker = "bank", .title = "Rack"}, 10.5f + 2 + 15.5f},
      {{.description = "Drag to reorder", .title = "Rack", .divider = true}, 15.5f + 2 + 12.5f + 2 + 6 + 1},
      {{.kicker = "bank", .title = "Voices", .prominent = true}, 10.5f + 4 + 22},
  };
  // The sums list parts and gaps from top to bottom. A kicker and a title give 10.5 + 2 + 15.5 =
  // 28; the prominent form has a wider gap and a taller title, 10.5 + 4 + 22 = 36.5. A description
  // and divider together add 23.5 to the plain title.
  for (const Case& c : cases) {
    const ControlResponse r = in_column([&](Region& col) { return panel_row_show(col, c.row); });
    EXPECT_FLOAT_EQ(r.rect.height(), c.height) << c.row.title;
  }
}

TEST_F(RowsAndCards, card_text_column_and_close_button) {
  const KitCard plain{.title = "Settings"};
  const KitCard full{.title = "Settings", .dismiss_label = "Close", .tone = 1, .dismissible = true};
  // A plain card loses 36 points of its width to fixed space. The tone and the close button in the
  // full card take 98 more, leaving 266 of 400. At a width of 100 that would be negative, so the
  // column stops at its minimum of 32.
  EXPECT_FLOAT_EQ(card_text_width(plain, 400, 8), 364);
  EXPECT_FLOAT_EQ(card_text_width(full, 400, 8), 400 - 36 - 38 - 60);
  EXPECT_FLOAT_EQ(card_text_width(full, 100, 8), 32);
  bool dismissed = false;
  ControlResponse r =
      in_column([&](Region& col) { return card_frame_show(col, theme::theme_palette_dark(), full, dismissed, 400); });
  // Drawing without input must leave the caller's flag alone; the later frames rely on it still
  // being false.
  EXPECT_FALSE(dismissed);
  EXPECT_FLOAT_EQ(r.rect.height(), 15 + 34 + 13);
  // The close button sits at the inner right edge (20 + 364), centred.
  const Vec2 close{20 + 20 + 364 - 14, 20 + 15 + 17};
  // The press and release fall in separate frames, and the same card is drawn in both so that the
  // release finds the button that was pressed. The flag is read after the release.
  in_column([&](Region& col) { return card_frame_show(col, theme::theme_palette_dark(), full, dismissed, 400); },
            {PointerMovedEvent{close}, pointer_press(close)});
  in_column([&](Region& col) { return card_frame_show(col, theme::theme_palette_dark(), full, dismissed, 400); },
            {pointer_release(close)});
  EXPECT_TRUE(dismissed);
}

TEST_F(RowsAndCards, empty_state_and_separator_sizes) {
  const ControlResponse regular =
      in_column([&](Region& col) { return empty_state_show(col, {.title = "No modules", .icon = 40}); });
  // The regular form adds up to 158.5 points and the compact one, size 1, to 114. Both keep the
  // same 11, 7 and 6 in the middle; the outer padding, icon area and title shrink.
  EXPECT_FLOAT_EQ(regular.rect.height(), 30 + 58 + 11 + 16.5f + 7 + 6 + 30);
  const ControlResponse compact =
      in_column([&](Region& col) { return empty_state_show(col, {.title = "No modules", .icon = 40, .size = 1}); });
  EXPECT_FLOAT_EQ(compact.rect.height(), 16 + 44 + 11 + 14 + 7 + 6 + 16);
  EXPECT_FLOAT_EQ(in_column([](Region& col) { return vertical_divider_show(col); }).rect.width(), 13);
  EXPECT_FLOAT_EQ(in_column([](Region& col) { return separator_line_paint(col); }).rect.height(), 1);
}

TEST_F(RowsAndCards, language_row_makes_the_chosen_language_active) {
  runtime::KitLanguageMemory memory(kit.ctx);
  kit.accessibility = true;
  // One lambda serves all frames, so the row keeps the same id and its popup state survives from
  // one frame to the next.
  const auto row = [&](Region& col) { return language_select_row(col, "settings-language"); };
  in_column(row);
  in_column(row);
  Rect trigger;
  // Finds the trigger by its role instead of by fixed coordinates. If there is no combo box the
  // rectangle keeps its initial value, and the width assertion below stops the test before a click
  // is aimed with it.
  for (const runtime::A11yNode& n : kit.ctx.accessibility_nodes()) {
    if (n.role == runtime::A11yRole::combo_box) trigger = n.rect;
  }
  ASSERT_GT(trigger.width(), 72.0f);
  EXPECT_EQ(kit.ctx.accessibility_nodes().back().label.empty(), false);
  const Vec2 c = trigger.centre();
  in_column(row, {PointerMovedEvent{c}, pointer_press(c)});
  in_column(row, {pointer_release(c)});
  in_column(row);
  // Sends one arrow press per frame. The fifth must land on German, so this count depends on the
  // order of the options in the list. The language is checked before Enter, which shows that
  // stepping alone already makes it active and stores its code.
  for (int i = 0; i < 5; ++i) in_column(row, {press(Key::ArrowDown)});
  EXPECT_EQ(i18n::active_language_get(memory), i18n::CatalogLanguage::kDe);
  EXPECT_EQ(i18n::language_selection_get(memory), "de");
  in_column(row, {press(Key::Enter)});
  in_column(row);
  bool german_label = false;
  for (const runtime::A11yNode& n : kit.ctx.accessibility_nodes()) {
    german_label = german_label || n.label == "Deutsch";
  }
  EXPECT_TRUE(german_label);
}

}  // namespace
}  // namespace orvix_kit::testing

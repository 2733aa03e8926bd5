/*
 * Checks a select control, from its width and stepping rules to opening, picking, filtering and
 * closing its popup. The fixture holds the options, the selection and the popup state, and its
 * helpers turn clicks and keys into frames. After drawing the select, the main helper tries to
 * take an Enter itself, which shows whether the control used the key or left it. The popup appears
 * a frame after it is asked for, so tests open it through a helper that runs the extra frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit_fixture.hpp"
#include "orvix-kit/components/search_field.hpp"
#include "orvix-kit/components/select.hpp"
#include "orvix-kit/runtime/input_focus.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

TEST(SelectRules, widths_and_steps) {
  struct W {
    std::optional<float> popup;
    float trigger, screen, width;
  } widths[] = {
      {std::nullopt, 180, 640, 220},    {std::nullopt, 300, 640, 300}, {std::nullopt, 180, 160, 140},
      {std::nullopt, 180, 163.9f, 140}, {std::nullopt, 180, 200, 176}, {400.0f, 180, 300, 276},
  };
  // Without a requested width the popup is as wide as the trigger but at least 220. It is then cut
  // to the screen width less 24 and never goes below 140: a screen of 200 gives 176, while 160
  // would give 136 and so yields 140.
  for (const W& w : widths) EXPECT_FLOAT_EQ(select_popup_width(w.popup, w.trigger, w.screen), w.width);
  // The trigger defaults to 180, is cut to the space available and stops at 72. A request that is
  // not a number takes the whole available width.
  EXPECT_FLOAT_EQ(select_trigger_width(std::nullopt, 500), 180);
  EXPECT_FLOAT_EQ(select_trigger_width(std::nullopt, 100), 100);
  EXPECT_FLOAT_EQ(select_trigger_width(std::nullopt, 40), 72);
  EXPECT_FLOAT_EQ(select_trigger_width(std::nanf(""), 333), 333);

  // Holds the indices that can be chosen; 1 is absent, as a disabled option would be. A current
  // index outside the list counts as no choice, so stepping forward from 1 gives the first entry,
  // 0, and stepping back gives the last, 3.
  const std::vector<std::size_t> nav{0, 2, 3};
  struct S {
    std::optional<std::size_t> current;
    int step;
    std::optional<std::size_t> next;
  } steps[] = {
      {3, 1, 0}, {0, -1, 3}, {std::nullopt, 1, 0}, {std::nullopt, -1, 3}, {1, 1, 0}, {1, -1, 3}, {2, 1, 3},
  };
  for (const S& s : steps) EXPECT_EQ(select_step(nav, s.current, s.step), s.next);
  EXPECT_EQ(select_step({}, 0, 1), std::nullopt);
}

// A select at (10, 10), 180 × 28; its popup opens below at (12, 42) with a
// 5-point margin, rows 28 high with 2 between.
class SelectInput : public ::testing::Test {
 protected:
  void SetUp() override { theme::install_global_theme(theme::theme_palette_dark(), kit.ctx); }
  // Draws one frame and records the popup state. The Enter is consumed after the select has run,
  // so a true result means the select did not take it.
  ControlResponse show(std::vector<InputEvent> ev = {}) {
    kit.frame(std::move(ev), [&](Region& root) {
      Region r = root.child("sel", {{10, 10}, {400, 60}});
      id = select_id(r, select.id_salt);
      resp = select_show(select, r, selection, options);
      open = select_popup_open(id);
      after = runtime::consume_enter_key(kit.ctx);
    });
    return resp;
  }
  // The press and release go into separate frames, so the stored response is that of the release
  // frame, where a pick is reported.
  void click(Vec2 p) {
    show({PointerMovedEvent{p}, pointer_press(p)});
    show({pointer_release(p)});
  }
  // The toolkit shows a popup from its second frame: opening asks for that
  // frame at once.
  void open_popup() {
    show({PointerMovedEvent{kTrigger}, pointer_press(kTrigger)});
    // Calls the frame directly because show() discards the frame result, and the repaint request
    // has to be checked here.
    const FrameResult opened = kit.frame({pointer_release(kTrigger)}, [&](Region& root) {
      Region r = root.child("sel", {{10, 10}, {400, 60}});
      select_show(select, r, selection, options);
      open = select_popup_open(select_id(r, select.id_salt));
    });
    ASSERT_TRUE(open);
    ASSERT_EQ(opened.repaint_after_s, 0.0);
    show();
  }
  // Gives the middle of a row: popup top 42, margin 5, half a row 14, then 30 for each row with
  // its gap. Row 1 is therefore at y = 91.
  Vec2 row(int i) const { return {60.0f, 42.0f + 5.0f + 14.0f + 30.0f * static_cast<float>(i) + first_row}; }

  static constexpr Vec2 kTrigger{50, 24};
  KitFixture kit;
  KitSelect select{.id_salt = runtime::kit_id("bass-amp")};
  std::vector<SelectOption> options{
      {.label = "Clean"}, {.label = "Crunch"}, {.label = "Fuzz", .enabled = false}, {.label = "Octave"}};
  std::optional<std::size_t> selection;
  ControlResponse resp;
  KitId id = runtime::kNoId;
  bool open = false;
  bool after = false;  // an Enter was left for later
  float first_row = 0.0f;
};

TEST_F(SelectInput, click_toggles_and_a_row_click_picks_and_closes) {
  open_popup();
  click(row(1));
  EXPECT_EQ(selection, 1u);
  EXPECT_TRUE(resp.changed);
  EXPECT_FALSE(open);
  // The chosen option clicked again closes the popup unchanged.
  open_popup();
  click(row(1));
  EXPECT_FALSE(resp.changed);
  EXPECT_FALSE(open);
  EXPECT_EQ(selection, 1u);
  // A click on the trigger closes an open popup.
  open_popup();
  click(kTrigger);
  EXPECT_FALSE(open);
  // A disabled row does not pick.
  open_popup();
  // Aims at "Fuzz", which is disabled, so the earlier choice of 1 must survive.
  click(row(2));
  EXPECT_EQ(selection, 1u);
}

TEST_F(SelectInput, keyboard_steps_wrap_skip_disabled_and_enter_picks) {
  open_popup();
  show({press(Key::ArrowUp)});  // none chosen: Up picks the last
  EXPECT_EQ(selection, 3u);
  EXPECT_TRUE(resp.changed);
  EXPECT_TRUE(open);
  show({press(Key::ArrowDown)});  // wraps
  EXPECT_EQ(selection, 0u);
  // From 0 the first press goes to 1 and the second passes over disabled 2 to 3. The selection
  // changes with each step while the popup stays open; Enter then only closes it.
  show({press(Key::ArrowDown)});
  show({press(Key::ArrowDown)});  // skips the disabled option
  EXPECT_EQ(selection, 3u);
  show({press(Key::Enter)});
  EXPECT_FALSE(open);
  EXPECT_FALSE(after) << "the popup used up the Enter";
  EXPECT_EQ(selection, 3u);
  // Escape closes without a change.
  open_popup();
  show({press(Key::Escape)});
  EXPECT_FALSE(open);
}

TEST_F(SelectInput, empty_or_all_disabled_lists_leave_the_keys) {
  // Both lists leave nothing to step to, so the arrow makes no choice and Enter passes through to
  // later code with the popup still open. The Escape at the end closes it, so the next list starts
  // from a closed popup.
  for (auto list : {std::vector<SelectOption>{}, std::vector<SelectOption>{{.label = "Off", .enabled = false}}}) {
    options = list;
    selection.reset();
    show();
    open_popup();
    show({press(Key::ArrowDown)});
    EXPECT_EQ(selection, std::nullopt);
    show({press(Key::Enter)});
    EXPECT_TRUE(after);
    EXPECT_TRUE(open);
    show({press(Key::Escape)});
  }
}

TEST_F(SelectInput, opening_clears_the_query_and_focuses_the_search) {
  std::string query = "old";
  // The filter points at the local query, which must outlive the frames drawn with it.
  select.filter = SelectFilter{&query, "Filter"};
  options = {{.label = "Overdrive"}, {.detail = "DRIVE stage", .label = "Preamp"}, {.label = "Chorus"}};
  open_popup();
  EXPECT_EQ(query, "");
  // Gives the search field time to receive the focus, without which the text event would not reach
  // it.
  show();
  show();
  kit.frame({TextEvent{"  Drive "}}, [&](Region& root) {
    Region r = root.child("sel", {{10, 10}, {400, 60}});
    select_show(select, r, selection, options);
  });
  // The stored query keeps its spaces, but matching ignores them and the letter case. "Overdrive"
  // matches by its label and "Preamp" by its detail; "Chorus" drops out, which is why the third
  // Down returns to 0.
  EXPECT_EQ(query, "  Drive ");
  // Two options match; Down twice wraps back to the first match.
  show({press(Key::ArrowDown)});
  EXPECT_EQ(selection, 0u);
  show({press(Key::ArrowDown)});
  EXPECT_EQ(selection, 1u);
  show({press(Key::ArrowDown)});
  EXPECT_EQ(selection, 0u);
}

TEST_F(SelectInput, clamped_index_and_prompt) {
  kit.accessibility = true;
  // Index 9 is beyond the four options, so the last one is displayed while the caller's value
  // stays as it was.
  std::size_t index = 9;
  kit.frame([&](Region& root) {
    Region r = root.child("sel", {{10, 10}, {400, 60}});
    select_clamped_index(select, r, index, options);
  });
  EXPECT_EQ(index, 9u) << "written back only when the popup picks";
  EXPECT_EQ(kit.ctx.accessibility_nodes().back().label, "Octave");
  // A plain optional selection is not clamped: 4 is one past the last index, and the trigger shows
  // the prompt instead of "Octave".
  selection = 4;  // beyond the end: the prompt
  show();
  EXPECT_EQ(kit.ctx.accessibility_nodes().back().label, "Select\u2026");
  EXPECT_EQ(kit.ctx.accessibility_nodes().back().role, runtime::A11yRole::combo_box);
}

}  // namespace
}  // namespace orvix_kit::testing

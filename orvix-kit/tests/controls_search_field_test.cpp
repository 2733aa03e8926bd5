/*
 * Drives a search field through typing, Escape, its clear button, undo and input-method
 * composition. Small helpers send each gesture as one or more frames, and the fixture keeps the
 * query, the last response and the editor's id between them. Focus and key handling span frames,
 * so the tests add empty frames and separate key releases before checking a result.
 */
#include <gtest/gtest.h>

#include "kit_fixture.hpp"
#include "orvix-kit/components/search_field.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

// A 300-wide search field at (10, 10), 28 high (comfortable, automatic).
class SearchFieldInput : public ::testing::Test {
 protected:
  void SetUp() override { theme::install_global_theme(theme::theme_palette_dark(), kit.ctx); }
  // Draws one frame and keeps the response. The editor's id is worked out from the region with
  // salt 7, which must equal the field's own salt or the focus checks would look at the wrong
  // control.
  SearchFieldResponse show(std::vector<InputEvent> ev = {}) {
    kit.frame(std::move(ev), [&](Region& root) {
      Region r = root.child("s", {{10, 10}, {310, 60}});
      editor = search_field_editor_id(search_field_id(r, 7));
      out = search_field_show(field, r);
    });
    return out;
  }
  // The first frame is needed to learn the editor's id, and the two after the request let the
  // focus settle. A failed assertion here returns from this helper only, not from the test that
  // called it.
  void focus() {
    show();
    kit.ctx.request_focus(editor);
    show();
    show();
    ASSERT_EQ(kit.ctx.focused_id(), editor);
  }
  // Aims 14 points in from the right edge at 310 and halfway down the field, 10 + 28 / 2 = 24.
  void click_clear() {
    const Vec2 clear{310 - 14, 24};
    show({PointerMovedEvent{clear}, pointer_press(clear)});
    show({pointer_release(clear)});
  }
  // The command modifier is set on the fixture as well as on the key events, and is reset at the
  // end so that later keys arrive plain.
  void undo() {
    kit.modifiers = runtime::Modifiers::command_key();
    show({press(Key::Z, kit.modifiers)});
    show({release(Key::Z, kit.modifiers)});
    kit.modifiers = {};
  }
  void type(const char* text) {
    show({TextEvent{text}});
    show();
  }

  KitFixture kit;
  std::string query;
  SearchField field{
      .width = 300.0f, .id_salt = 7, .query = &query, .placeholder = "Search", .clear_label = "Clear search"};
  SearchFieldResponse out;
  KitId editor = runtime::kNoId;
};

TEST_F(SearchFieldInput, escape_clears_then_leaves_the_field) {
  focus();
  type("drive");
  ASSERT_EQ(query, "drive");
  show({press(Key::Escape)});
  EXPECT_TRUE(out.cleared);
  EXPECT_TRUE(out.response.changed);
  EXPECT_EQ(query, "");
  EXPECT_EQ(kit.ctx.focused_id(), editor);
  // The release makes the next Escape a new press. With the query already empty, that press gives
  // up the focus instead of reporting a clear.
  show({release(Key::Escape)});
  show({press(Key::Escape)});
  EXPECT_FALSE(out.cleared);
  EXPECT_NE(kit.ctx.focused_id(), editor);
}

TEST_F(SearchFieldInput, escape_during_a_pre_edit_belongs_to_the_input_method) {
  focus();
  type("a");
  // Text under composition is not part of the query, which stays "a" while Escape is left to the
  // input method.
  show({ImePreeditEvent{"ka"}});
  show({press(Key::Escape)});  // composition still in progress (stored flag)
  show({release(Key::Escape)});
  EXPECT_EQ(query, "a");
  EXPECT_EQ(kit.ctx.focused_id(), editor);
  show({ImePreeditEvent{"k"}, press(Key::Escape)});  // and with an event in the same frame
  show({release(Key::Escape)});
  EXPECT_EQ(query, "a");
  EXPECT_EQ(kit.ctx.focused_id(), editor);
  // Tab or a pointer press resets a stale flag, so Escape clears again.
  for (InputEvent reset : {InputEvent{press(Key::Tab)}, InputEvent{pointer_press({100, 24})}}) {
    show({ImePreeditEvent{"x"}});
    show({reset});
    // Sends both releases, so one line serves either way of resetting. Focus is then requested
    // again because Tab or the press may have moved it.
    show({release(Key::Tab), pointer_release({100, 24})});
    kit.ctx.request_focus(editor);
    show();
    ASSERT_EQ(kit.ctx.focused_id(), editor);
    ASSERT_EQ(query, "a");
    show({press(Key::Escape)});
    EXPECT_TRUE(out.cleared);
    EXPECT_EQ(query, "");
    show({release(Key::Escape)});
    // Puts back the text that Escape removed, since the next pass asserts that the query is "a".
    type("a");
  }
}

TEST_F(SearchFieldInput, clear_button_then_undo_restores_the_query) {
  focus();
  type("Bass");
  click_clear();
  EXPECT_TRUE(out.cleared);
  EXPECT_EQ(query, "");
  // Two empty frames let the focus return to the editor, which has to hold it for the undo keys to
  // arrive.
  show();
  show();
  EXPECT_EQ(kit.ctx.focused_id(), editor);
  undo();
  EXPECT_EQ(query, "Bass");
}

TEST_F(SearchFieldInput, escape_clear_is_undoable_and_keeps_bytes_outside_the_bmp_untouched) {
  focus();
  type("Ünïcödé");
  show({press(Key::Escape)});
  show({release(Key::Escape)});
  undo();
  EXPECT_EQ(query, "Ünïcödé");
}

TEST_F(SearchFieldInput, clearing_a_field_never_focused_creates_an_undoable_state) {
  // The query is set from outside, so there is no typing history. Undo can bring it back only if
  // clearing records the earlier text.
  query = "Octave";
  show();
  click_clear();
  EXPECT_EQ(query, "");
  show();
  show();
  undo();
  EXPECT_EQ(query, "Octave");
}

TEST_F(SearchFieldInput, a_query_outside_the_bmp_keeps_its_bytes_through_typing_clear_and_undo) {
  query = "Bass 🎸";
  const std::string before = query;
  focus();
  type("x");
  // Adding one letter and deleting it sends the text through the editor in both directions. The
  // emoji takes four bytes in UTF-8, and the comparison with the saved copy would show any change
  // to them.
  show({press(Key::Backspace)});
  show({release(Key::Backspace)});
  EXPECT_EQ(query, before);
  click_clear();
  EXPECT_TRUE(out.cleared);
  EXPECT_EQ(query, "");
  show();
  show();
  undo();
  EXPECT_EQ(query, before);
}

}  // namespace
}  // namespace orvix_kit::testing

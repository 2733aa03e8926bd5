// The keyboard shortcuts on the headless harness: what each key gives under
// each condition, which presses are used up, and a text field's keys.
#include <gtest/gtest.h>

#include <functional>

#include "orvix-kit/components/text_field.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/views/shell/keyboard_shortcuts.hpp"
#include "rumble-kiln/views/shell/keyboard_shortcuts.hpp"

namespace rumble_kiln::views::shell {
namespace {

namespace rt = orvix_kit::runtime;
namespace act = application::action;
using shell_test::ShellHarness;

constexpr rt::Modifiers kCtrl = rt::Modifiers::command_key();
constexpr rt::Modifiers kCtrlShift{false, true, true, false, true};
constexpr rt::Modifiers kShift{false, false, true, false, false};

// Only the down half of a keystroke. The tests using it send no release, so one call stands for
// exactly one press in the counts below.
rt::InputEvent press(rt::Key key, rt::Modifiers m = {}) { return rt::KeyEvent{key, true, false, m}; }

// Counts the key presses nobody has used up yet. A shortcut that takes its press removes it from
// the context's events, so this has to be read inside the frame, after the handler has run.
std::size_t key_presses_left(const rt::KitContext& ctx) {
  std::size_t n = 0;
  for (const rt::InputEvent& e : ctx.input().events) {
    // Text, pointer and release events share the same list. get_if gives null for the other event
    // kinds, and a release has pressed false, so neither is counted.
    if (const auto* k = std::get_if<rt::KeyEvent>(&e); k != nullptr && k->pressed) ++n;
  }
  return n;
}

// One row of the table: the keys of a single frame, the UI state they meet, the three flags handed
// to run_keyboard_shortcuts, the exact actions in order, and how many presses must stay behind for
// others.
struct Case {
  const char* name;
  std::vector<rt::InputEvent> keys;
  std::function<void(application::UiState&)> setup;
  bool embedded, can_undo, can_redo;
  application::ActionQueue expected;
  std::size_t presses_left;
};

TEST(KeyboardShortcuts, each_key_under_each_condition) {
  const auto none = [](application::UiState&) {};
  // Blocking holds back undo, redo and bypass but not the settings key: Space with Ctrl+Comma
  // gives one SetSettingsOpen and leaves one press, the Space.
  const auto blocked = [](application::UiState& ui) { ui.shortcuts_blocked = true; };
  // A waiting prompt is stricter than shortcuts_blocked: Ctrl+Comma is not taken either, so both
  // presses of its row remain. The rows for open settings and the open save sheet expect the same.
  const auto prompt = [](application::UiState& ui) { ui.pending_prompt = application::prompt::DeleteVoice{"Mine"}; };
  const auto settings = [](application::UiState& ui) { ui.settings_open = true; };
  const auto save_sheet = [](application::UiState& ui) { ui.save_sheet_open = true; };
  const auto about = [](application::UiState& ui) { ui.about_open = true; };
  // The leftover count tells a press that was ignored from one that was swallowed. With
  // Ctrl+Shift+Z and Ctrl+Z in one frame, redo takes its press and the frame's only step, so the
  // queue holds one Redo and one press of the two is left.
  const Case cases[] = {
      {"undo", {press(rt::Key::Z, kCtrl)}, none, false, true, false, {act::Undo{}}, 0},
      {"nothing to undo leaves the press", {press(rt::Key::Z, kCtrl)}, none, false, false, true, {}, 1},
      {"redo before undo", {press(rt::Key::Z, kCtrlShift)}, none, false, true, true, {act::Redo{}}, 0},
      {"Ctrl+Y redoes", {press(rt::Key::Y, kCtrl)}, none, false, true, true, {act::Redo{}}, 0},
      {"only one of redo and undo per frame",
       {press(rt::Key::Z, kCtrlShift), press(rt::Key::Z, kCtrl)},
       none,
       false,
       true,
       true,
       {act::Redo{}},
       1},
      // Ctrl+Shift+Z with nothing to redo is not taken for Ctrl+Z.
      {"redo keys never undo", {press(rt::Key::Z, kCtrlShift)}, none, false, true, false, {}, 1},
      {"space bypasses", {press(rt::Key::Space)}, none, false, false, false, {act::ToggleBypass{}}, 0},
      {"shift+space is not space", {press(rt::Key::Space, kShift)}, none, false, false, false, {}, 1},
      {"settings", {press(rt::Key::Comma, kCtrl)}, none, false, false, false, {act::SetSettingsOpen{true}}, 0},
      {"blocked keys",
       {press(rt::Key::Z, kCtrl), press(rt::Key::Y, kCtrl), press(rt::Key::Space)},
       blocked,
       false,
       true,
       true,
       {},
       3},
      {"settings while blocked",
       {press(rt::Key::Space), press(rt::Key::Comma, kCtrl)},
       blocked,
       false,
       false,
       false,
       {act::SetSettingsOpen{true}},
       1},
      {"a pending prompt", {press(rt::Key::Space), press(rt::Key::Comma, kCtrl)}, prompt, false, true, true, {}, 2},
      {"settings open", {press(rt::Key::Z, kCtrl), press(rt::Key::Comma, kCtrl)}, settings, false, true, true, {}, 2},
      {"save sheet open", {press(rt::Key::Space), press(rt::Key::Comma, kCtrl)}, save_sheet, false, true, true, {}, 2},
      {"about open", {press(rt::Key::Space), press(rt::Key::Y, kCtrl)}, about, false, true, true, {}, 2},
      {"embedded",
       {press(rt::Key::Space), press(rt::Key::Z, kCtrl), press(rt::Key::Comma, kCtrl)},
       none,
       true,
       true,
       true,
       {},
       3},
  };
  for (const Case& c : cases) {
    // A new harness for each row, so that no focus, open dialog or queued action carries over from
    // the row before.
    ShellHarness h;
    c.setup(h.ui);
    // No row expects 99, so a build that never ran fails the comparison instead of passing as zero
    // presses left.
    std::size_t left = 99;
    // The build stands in for the shell, which leaves the shortcuts as the only source of actions.
    // frame() empties h.actions before it runs the build, so the queue holds this frame's actions
    // alone.
    h.frame(c.keys, [&](rt::Region& root) {
      run_keyboard_shortcuts(root, h.ui, {c.embedded, c.can_undo, c.can_redo}, h.actions);
      left = key_presses_left(h.ctx);
    });
    // The sizes must agree before the loop indexes both queues. A mismatch ends the whole test
    // here, while the EXPECT checks below let the later rows run.
    ASSERT_EQ(h.actions.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_TRUE(application::actions_equal(h.actions[i], c.expected[i])) << c.name;
    }
    EXPECT_EQ(left, c.presses_left) << c.name;
  }
}

// A focused text field keeps its keys: a space is typed, not a bypass, and
// Ctrl+Z stays with the editor.
TEST(KeyboardShortcuts, a_text_field_being_edited_keeps_its_keys) {
  ShellHarness h;
  std::string text;
  orvix_kit::components::TextField field;
  field.id_salt = 7;
  // The field edits this string through the pointer, so the string has to outlive all the frames,
  // and the test can read the typed text straight from it.
  field.text = &text;
  const auto build = [&](rt::Region& root) {
    rt::Region r = root.child("field", rt::Rect{{20, 20}, {320, 60}});
    // The editor's id is rebuilt from the region and the salt, so the 7 here must equal
    // field.id_salt; with another salt the focus would go to an id this field does not have.
    h.ctx.request_focus(orvix_kit::components::text_field_editor_id(orvix_kit::components::text_field_id(r, 7)));
    orvix_kit::components::secret_field_show(field, r);
    // can_undo is true here, so an empty queue after Ctrl+Z is due to the field being edited and
    // not to a lack of undo steps.
    run_keyboard_shortcuts(root, h.ui, {false, true, false}, h.actions);
  };
  // Two frames without input give the focus request time to take hold before the first key
  // arrives.
  h.frame({}, build);
  h.frame({}, build);
  // The press and its character are separate events: the first could set off the bypass, the
  // second is what puts the space into the text.
  h.frame({press(rt::Key::Space), rt::TextEvent{" "}}, build);
  EXPECT_TRUE(h.actions.empty());
  EXPECT_EQ(text, " ");
  h.frame({press(rt::Key::Z, kCtrl)}, build);
  EXPECT_TRUE(h.actions.empty());
  EXPECT_EQ(text, "") << "the editor's own undo took the space back";
}

// Through the whole shell: Space bypasses, Ctrl+Z undoes, until the voice
// search field has focus; there a space is typed.
TEST(KeyboardShortcuts, in_the_shell_the_voice_search_field_takes_a_space) {
  ShellHarness h;
  // node() searches the recorded widgets, so without this the search field could not be found by
  // its label.
  h.accessibility = true;
  // Ctrl+Z gives an action only when there is something to undo.
  h.vm.can_undo = true;
  h.frame();
  h.frame({press(rt::Key::Space)});
  EXPECT_TRUE(h.has_action(act::ToggleBypass{}));
  h.frame({press(rt::Key::Z, kCtrl)});
  EXPECT_TRUE(h.has_action(act::Undo{}));
  const auto field = h.node("Find a voice");
  ASSERT_TRUE(field.has_value());
  // The click takes two frames, and one more follows before typing so that the field has its
  // focus.
  h.click(field->rect.centre());
  h.frame();
  h.frame({press(rt::Key::Space), rt::TextEvent{" "}});
  // has_action knows only the latest frame, so this check must come before the next call of
  // frame().
  EXPECT_FALSE(h.has_action(act::ToggleBypass{}));
  h.frame();
  EXPECT_EQ(h.ui.voice_filter_text, " ");
}

}  // namespace
}  // namespace rumble_kiln::views::shell

/*
 * Feeds synthetic key, text and pointer events to a text field, frame by frame, and checks what
 * the user would see: the edited string, the response and the vertices in the draw data. The
 * fixture owns the string and the field points at it, so an edit shows up in the string itself.
 * The response is overwritten whenever the field is shown, so checks refer to the latest frame.
 * Tests that type first run two empty frames with focus requested, so that the editor has the
 * keyboard before input comes.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "kit_fixture.hpp"
#include "orvix-kit/components/text_field.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

// Member order matters here: the field holds the address of value, so value is declared first and
// outlives it. Tests switch on secret or validation by changing field between frames.
class TextFieldInput : public ::testing::Test {
 protected:
  // The theme goes into the context before a test runs its first frame, so the frames find their
  // tokens in place.
  void SetUp() override { theme::install_global_theme(theme::theme_palette_dark(), kit.ctx); }
  // Runs one frame with the given events. The editor's id is derived from the region and the salt
  // 5, so the salt must stay equal to field.id_salt or the focus request would miss the editor.
  // Pass focus = false when a test moves focus itself, because otherwise this frame asks for it
  // back.
  void show(std::vector<InputEvent> ev, bool focus = true) {
    kit.frame(std::move(ev), [&](Region& root) {
      Region r = root.child("f", {{10, 10}, {310, 60}});
      if (focus) kit.ctx.request_focus(text_field_editor_id(text_field_id(r, 5)));
      out = secret_field_show(field, r);
    });
  }
  KitFixture kit;
  std::string value;
  TextField field{.id_salt = 5, .text = &value, .placeholder = "Name"};
  FieldResponse out;
};

TEST(WideCharacters, detection) {
  // These characters all lie at or below U+FFFF, so 16 bits hold them. The guitar in the next
  // check is U+1F3B8 and does not fit.
  EXPECT_FALSE(text_needs_wide_characters("Bass é ñ 日本"));
  EXPECT_TRUE(text_needs_wide_characters("Bass 🎸"));
  // Malformed UTF-8 counts as wide too: 0xff can't start a character, and e6 97 is a three-byte
  // sequence that lacks its last byte.
  EXPECT_TRUE(text_needs_wide_characters("\xff"));
  EXPECT_TRUE(text_needs_wide_characters("\xe6\x97"));
}

TEST_F(TextFieldInput, typing_edits_a_plain_value) {
  show({});
  show({});
  show({TextEvent{"ab"}});
  EXPECT_EQ(value, "ab");
  EXPECT_FALSE(out.read_only);
  // Press and release go in separate frames, and the value is compared once both have run.
  show({press(Key::Backspace)});
  show({release(Key::Backspace)});
  EXPECT_EQ(value, "a");
}

TEST_F(TextFieldInput, a_value_outside_the_bmp_is_read_only_and_keeps_its_bytes) {
  // One wide character is enough to lock the whole value. Typing, Backspace and select-all with
  // Delete are then tried in turn, and the bytes must come through unchanged, not merely look
  // alike.
  value = "Bass 🎸";
  const std::string before = value;
  show({});
  show({});
  show({TextEvent{"x"}});
  show({press(Key::Backspace)});
  show({release(Key::Backspace)});
  show({press(Key::A, runtime::Modifiers::command_key())});
  show({press(Key::Delete)});
  EXPECT_TRUE(out.read_only);
  EXPECT_EQ(value, before);
  EXPECT_FALSE(out.response.changed);
}

// Counts quads of the draw data that sample the glyph of the character.
int glyph_quads(const ImDrawData& data, ImWchar ch) {
  // The lookup without fallback gives null for a character the font lacks. That becomes -1, so a
  // missing glyph can't pass for a count of zero.
  const ImFontGlyph* g = ImGui::GetFont()->FindGlyphNoFallback(ch);
  if (g == nullptr) return -1;
  int n = 0;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
      // One corner of a glyph's quad carries the texture coordinates U0, V0, so counting that
      // corner gives one per drawn character, not four.
      if (v.uv.x == g->U0 && v.uv.y == g->V0) ++n;
    }
  }
  return n;
}

TEST_F(TextFieldInput, a_hidden_secret_never_reaches_draw_list_or_accessibility) {
  field.secret = true;
  value = "WWW";
  // Switched on before the frames run, so that there are accessibility nodes to search below.
  kit.accessibility = true;
  // Starting at -2 tells a draw callback that did not run from both a missing glyph (-1) and a
  // true zero.
  int hidden = -2, revealed = -2;
  // Counts in the callback that receives the finished draw data, since the vertices are complete
  // only after the build. No focus is requested here, unlike in show.
  const auto run = [&](int& count) {
    kit.frame(
        {},
        [&](Region& root) {
          Region r = root.child("f", {{10, 10}, {310, 60}});
          out = secret_field_show(field, r);
        },
        [&](const ImDrawData& d) { count = glyph_quads(d, 'W'); });
  };
  run(hidden);
  run(hidden);
  EXPECT_EQ(hidden, 0);
  for (const runtime::A11yNode& n : kit.ctx.accessibility_nodes()) {
    EXPECT_EQ(n.label.find("WWW"), std::string::npos);
  }
  // Revealed by the eye button, the value is drawn.
  const Vec2 eye{10 + 260 - 14, 10 + 14};  // the field is 260 wide by default
  // The whole click on the eye, at (256, 24), fits in one frame: the move comes first so that the
  // press lands on the button.
  kit.frame({PointerMovedEvent{eye}, pointer_press(eye), pointer_release(eye)}, [&](Region& root) {
    Region r = root.child("f", {{10, 10}, {310, 60}});
    out = secret_field_show(field, r);
  });
  EXPECT_TRUE(out.revealed);
  run(revealed);
  EXPECT_GT(revealed, 0);
}

TEST_F(TextFieldInput, message_line_only_for_warning_or_invalid_with_a_message) {
  struct Case {
    ValidationTag tag;
    const char* message;
    bool line;
  } cases[] = {{ValidationTag::invalid, "Name taken", true},
               {ValidationTag::warning, "Long", true},
               {ValidationTag::invalid, "", false},
               {ValidationTag::valid, "ok", false},
               {ValidationTag::none, "x", false}};
  // The tag and the text decide together: invalid with an empty message gives no line, and neither
  // does valid with "ok". Where a line exists it starts at the bottom of the row, with 0.01
  // allowed for rounding.
  for (const Case& c : cases) {
    field.validation = {c.tag, c.message};
    show({}, false);
    EXPECT_EQ(out.message.has_value(), c.line) << c.message;
    if (out.message) {
      EXPECT_GT(out.message->min.y, out.row.max.y - 0.01f);
      EXPECT_FLOAT_EQ(out.message->height(), 14.0f);
    }
  }
}

TEST_F(TextFieldInput, eye_button_toggles_from_the_keyboard_unless_disabled) {
  field.secret = true;
  value = "hunter2";
  show({});
  show({});
  // From here on focus is not requested, or the editor would take it back from the eye button in
  // the same frame.
  show({press(Key::Tab)}, false);  // from the editor to the eye button
  show({release(Key::Tab)}, false);
  EXPECT_FALSE(out.revealed);
  // The toggle happens on the key press, before the release: Space reveals, then Enter hides
  // again.
  show({press(Key::Space)}, false);
  EXPECT_TRUE(out.revealed);
  show({release(Key::Space)}, false);
  show({press(Key::Enter)}, false);
  EXPECT_FALSE(out.revealed);
  // In a disabled region the button ignores the pointer.
  const Vec2 eye{10 + 260 - 14, 10 + 14};
  // Press and release come in two frames, so the button has a full click to ignore.
  for (int i = 0; i < 2; ++i) {
    kit.frame(i == 0 ? std::vector<InputEvent>{PointerMovedEvent{eye}, pointer_press(eye)}
                     : std::vector<InputEvent>{pointer_release(eye)},
              [&](Region& root) {
                Region place = root.child("f", {{10, 10}, {310, 60}});
                Region r = region_disabled_child(place, "off");
                out = secret_field_show(field, r);
              });
  }
  EXPECT_FALSE(out.revealed);
}

// Editing keys typed quickly: the modifier is let go within the frame, so the
// frame's own modifiers are none; the key events carry them.
TEST_F(TextFieldInput, command_a_selects_all_draws_the_selection_and_the_clipboard_keys_act_on_it) {
  const Modifiers cmd = runtime::Modifiers::command_key();
  value = "Studio DI";
  show({});
  show({});
  show({press(Key::A, cmd), release(Key::A, cmd)});
  bool selected = false;
  int selection_vertices = 0;
  kit.frame(
      {},
      [&](Region& root) {
        Region r = root.child("f", {{10, 10}, {310, 60}});
        out = secret_field_show(field, r);
        // The editor's state is read inside the build, right after the field is shown. "Studio DI"
        // is nine characters, so selecting everything means 0 to 9.
        const ImGuiInputTextState& st = ImGui::GetCurrentContext()->InputTextState;
        selected = st.HasSelection() && st.GetSelectionStart() == 0 && st.GetSelectionEnd() == 9;
      },
      [&](const ImDrawData& data) {
        const ImU32 colour = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
        for (int l = 0; l < data.CmdListsCount; ++l) {
          // Selection vertices are recognised by their colour alone. One filled rectangle has four
          // corners, hence the minimum of four.
          for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) selection_vertices += v.col == colour ? 1 : 0;
        }
      });
  EXPECT_TRUE(selected);
  EXPECT_GE(selection_vertices, 4) << "the selection is drawn";

  // Copy must leave both value and selection alone: the cut that follows has no new select-all,
  // yet it empties the value.
  show({press(Key::C, cmd), release(Key::C, cmd)});
  std::string clipboard;
  kit.frame({}, [&](Region& root) {
    Region r = root.child("f", {{10, 10}, {310, 60}});
    out = secret_field_show(field, r);
    clipboard = ImGui::GetClipboardText();
  });
  EXPECT_EQ(clipboard, "Studio DI");
  EXPECT_EQ(value, "Studio DI");
  show({press(Key::X, cmd), release(Key::X, cmd)});
  EXPECT_EQ(value, "");
  // The cut left the value empty, so the first paste restores it and the second appends at the
  // caret. An empty frame keeps the two presses of V apart.
  show({press(Key::V, cmd), release(Key::V, cmd)});
  show({});
  show({press(Key::V, cmd), release(Key::V, cmd)});
  EXPECT_EQ(value, "Studio DIStudio DI");
  // Shift+Home selects back to the start; typing replaces what is selected.
  show({press(Key::Home, {.shift = true}), release(Key::Home, {.shift = true})});
  show({TextEvent{"Bass"}});
  EXPECT_EQ(value, "Bass");
}

}  // namespace
}  // namespace orvix_kit::testing

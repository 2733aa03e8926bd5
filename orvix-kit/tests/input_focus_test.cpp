/*
 * Drives a headless kit context one frame at a time with scripted key and pointer events, and
 * checks what the input, focus, modal and accessibility functions report from inside the build
 * callback. Queries read the events of the running frame; the consume calls also take matching
 * presses out of it, so later calls in the same callback see fewer. Held buttons, focus and modal
 * layers carry over between frames, so the order of frames within a test matters. Key names and
 * shortcut matching are checked without a context.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "kit_fixture.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace orvix_kit::testing {
namespace {

// Modifiers is filled by position: Alt, Ctrl, Shift, a fourth flag left false here, then Command.
// A value in the wrong slot still compiles and silently tests another key.
constexpr Modifiers kShift{false, false, true, false, false};
constexpr Modifiers kCtrl{false, true, false, false, false};
constexpr Modifiers kAlt{true, false, false, false, false};
constexpr Modifiers kCmd = Modifiers::command_key();  // Ctrl and Command together, as on Linux
constexpr Modifiers kCmdShift{false, true, true, false, true};
constexpr Modifiers kCommandAlone{false, false, false, false, true};

TEST(KeyNames, every_key_name_looks_up_and_back) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    const Key k = static_cast<Key>(i);
    EXPECT_EQ(key_from_name(key_name(k)), k) << key_name(k);
  }
  EXPECT_EQ(key_name(Key::F35), "F35");
  EXPECT_EQ(key_name(Key::PageDown), "PageDown");
  // Names must match exactly: a number past F35 and a lower-case letter both give no key instead
  // of a near match.
  EXPECT_FALSE(key_from_name("F36"));
  EXPECT_FALSE(key_from_name("a"));
}

TEST(ShortcutMatch, table) {
  struct Case {
    KeyEvent event;
    Modifiers shortcut;
    bool match;
  } cases[] = {
      {press(Key::Enter), {}, true},
      {press(Key::Enter, kShift), {}, true},  // Shift unnamed does not prevent
      {press(Key::Enter, kAlt), {}, true},    // nor Alt
      {press(Key::Enter, kCtrl), {}, false},  // Ctrl held, not named
      {press(Key::Enter, kCommandAlone), {}, false},
      {release(Key::Enter), {}, false},
      {press(Key::Z, kCmd), kCmd, true},
      {press(Key::Z, kCmdShift), kCmd, true},  // so Shift variants go first
      {press(Key::Z, kCmd), kCmdShift, false},
      {press(Key::Z, kCommandAlone), Modifiers{false, false, false, false, true}, true},
      {press(Key::Z, kCtrl), Modifiers{false, false, false, false, true}, false},
      {press(Key::Comma, kCtrl), kCtrl, true},
  };
  for (const Case& k : cases) {
    // Rows do not say which key the shortcut has, so all three keys used in the table are tried;
    // an event carries one key, so at most one call can match. A row with another key needs its
    // own call here.
    EXPECT_EQ(shortcut_matches(k.event, k.shortcut, Key::Enter) || shortcut_matches(k.event, k.shortcut, Key::Z) ||
                  shortcut_matches(k.event, k.shortcut, Key::Comma),
              k.match)
        << key_name(k.event.key);
  }
}

class InputTest : public ::testing::Test {
 protected:
  KitFixture kit;
};

// The first call takes both Enter and Shift+Enter, since an unnamed Shift still matches, and
// reports them as a single true. Ctrl+Enter does not match the plain shortcut, so it stays for
// input_enter_pressed, which accepts it with Ctrl held.
TEST_F(InputTest, consuming_removes_every_matching_press_once) {
  kit.frame({press(Key::Enter, kCtrl), press(Key::Enter, kShift), press(Key::Enter)}, [&](Region&) {
    EXPECT_TRUE(consume_enter_key(kit.ctx));
    EXPECT_FALSE(consume_enter_key(kit.ctx));   // both plain-matching presses are gone
    EXPECT_TRUE(input_enter_pressed(kit.ctx));  // the Ctrl+Enter press is still there
    EXPECT_FALSE(consume_escape_key(kit.ctx));
  });
}

TEST_F(InputTest, undo_redo_and_command_comma) {
  struct Case {
    std::vector<InputEvent> events;
    // later_undo is the result of a second call in the same frame. With Cmd+Shift+Z and Cmd+Z both
    // queued, the first call returns redo alone and leaves Cmd+Z for the second. Cmd+Shift+Z also
    // matches Cmd+Z, so redo has to be looked for first.
    bool redo, undo, later_undo;
  } cases[] = {
      {{press(Key::Z, kCmdShift)}, true, false, false},
      {{press(Key::Z, kCmdShift), press(Key::Z, kCmd)}, true, false, true},
      {{press(Key::Y, kCmd)}, true, false, false},
      {{press(Key::Z, kCmd)}, false, true, false},
      {{press(Key::Z)}, false, false, false},
  };
  for (auto& k : cases) {
    kit.frame(k.events, [&](Region&) {
      const UndoRedo r = consume_undo_redo(kit.ctx);
      EXPECT_EQ(r.redo, k.redo);
      EXPECT_EQ(r.undo, k.undo);
      EXPECT_EQ(consume_undo_redo(kit.ctx).undo, k.later_undo);
    });
  }
  kit.frame({press(Key::Comma, kCmd)}, [&](Region&) { EXPECT_TRUE(consume_cmd_comma(kit.ctx)); });
}

// Shift cuts an arrow step from 0.01 to 0.002 but leaves a page step at 0.05. A handled press is
// taken out of the frame's events; an unhandled one gives delta 0 and stays.
TEST_F(InputTest, value_control_keyboard_steps) {
  struct Case {
    Key key;
    Modifiers held;
    bool handled;
    float delta;
  } cases[] = {
      {Key::ArrowUp, {}, true, 0.01f},    {Key::ArrowUp, kShift, true, 0.002f}, {Key::ArrowLeft, {}, true, -0.01f},
      {Key::PageUp, kShift, true, 0.05f}, {Key::PageDown, {}, true, -0.05f},    {Key::Home, {}, true, -10.0f},
      {Key::End, {}, true, 10.0f},        {Key::ArrowUp, kCtrl, false, 0.0f},   {Key::ArrowRight, kAlt, false, 0.0f},
      {Key::A, {}, false, 0.0f},
  };
  for (const Case& k : cases) {
    // The held modifiers go into both the frame input and the key event, so the two agree
    // whichever one is read.
    kit.modifiers = k.held;
    kit.frame({press(k.key, k.held)}, [&](Region&) {
      const KeyboardStep s = value_control_keyboard_step(kit.ctx);
      EXPECT_EQ(s.handled, k.handled) << key_name(k.key);
      EXPECT_FLOAT_EQ(s.delta, k.delta) << key_name(k.key);
      // With Ctrl held the arrow stays for other handlers.
      EXPECT_EQ(kit.ctx.input().events.empty(), k.handled) << key_name(k.key);
    });
  }
}

TEST_F(InputTest, pointer_queries) {
  const Rect popover{{100, 100}, {200, 200}}, anchor{{0, 0}, {50, 20}};
  kit.frame([&](Region&) {
    EXPECT_TRUE(input_only_pointer_motion(kit.ctx));  // no events at all
    EXPECT_FALSE(input_pointer_hover_pos(kit.ctx));
  });
  kit.frame({PointerMovedEvent{{10, 10}}, pointer_press({10, 10})}, [&](Region&) {
    EXPECT_FALSE(input_press_outside(kit.ctx, popover, anchor));  // on the anchor
    EXPECT_TRUE(input_pointer_button_down(kit.ctx, PointerButton::primary));
    EXPECT_FALSE(rack_drag_should_end(kit.ctx));
    EXPECT_FALSE(input_only_pointer_motion(kit.ctx));
  });
  // The release comes at (300, 300) without a move event, after (10, 10) in the last frame, and
  // still counts as motion: the position in a button event updates the pointer.
  kit.frame({pointer_release({300, 300})}, [&](Region&) {
    EXPECT_TRUE(input_primary_released(kit.ctx));
    EXPECT_FALSE(rack_drag_should_end(kit.ctx));  // the owner handles the drop
    EXPECT_TRUE(input_pointer_moved(kit.ctx));
  });
  // A press where the last release happened moves nothing, so the pointer is still. The point lies
  // outside both rectangles, so it is returned.
  kit.frame({pointer_press({300, 300})}, [&](Region&) {
    EXPECT_EQ(input_press_outside(kit.ctx, popover, anchor), (Vec2{300, 300}));
    EXPECT_TRUE(input_pointer_still(kit.ctx));
  });
  // Nothing looks at this frame's events, so the release passes unnoticed. The next frame has
  // neither a button down nor a release event, which is how a drag whose drop was missed is
  // recognised.
  kit.frame({pointer_release({300, 300}), PointerGoneEvent{}}, [](Region&) {});
  kit.frame([&](Region&) {
    EXPECT_TRUE(rack_drag_should_end(kit.ctx));  // came up unseen
    // The hover position is empty once the pointer has gone, while the last known position is
    // kept.
    EXPECT_FALSE(input_pointer_hover_pos(kit.ctx));
    EXPECT_EQ(input_pointer_pos_any(kit.ctx), (Vec2{300, 300}));
  });
  kit.frame({press(Key::Escape)}, [&](Region&) { EXPECT_TRUE(rack_drag_should_end(kit.ctx)); });
}

TEST_F(InputTest, window_information) {
  kit.frame([&](Region&) {
    EXPECT_FALSE(viewport_is_maximized(kit.ctx));  // unknown reads false
    EXPECT_TRUE(viewport_is_focused(kit.ctx));     // unknown reads true
    EXPECT_FALSE(viewport_close_requested(kit.ctx));
  });
  // The fixture hands window to each frame, so assigning it here changes what the next frame's
  // queries read.
  kit.window = WindowInfo{true, false, false, true, SystemTheme::light};
  kit.frame([&](Region&) {
    EXPECT_TRUE(viewport_is_maximized(kit.ctx));
    EXPECT_FALSE(viewport_is_focused(kit.ctx));
    EXPECT_TRUE(viewport_close_requested(kit.ctx));
  });
}

// Focus moves over the ids in the order they are registered. A Tab move is still pending after the
// widgets have registered, so code later in the same callback can cancel or replace it.
TEST_F(InputTest, tab_moves_kit_focus_and_imgui_navigation_stays_off) {
  const KitId a = kit_id("a"), b = kit_id("b"), c = kit_id("c");
  const auto widgets = [&](Region&) {
    for (KitId id : {a, b, c}) kit.ctx.register_focusable(id);
  };
  // Nothing has focus yet, so the first Tab lands on the first registered id.
  kit.frame({press(Key::Tab)}, widgets);
  EXPECT_EQ(ctx_focused_id(kit.ctx), a);
  kit.frame({press(Key::Tab)}, widgets);
  EXPECT_EQ(ctx_focused_id(kit.ctx), b);
  // Two steps back from b: the first lands on a, the second passes the start of the list and lands
  // on c.
  kit.frame({press(Key::Tab, kShift)}, widgets);
  kit.frame({press(Key::Tab, kShift)}, widgets);
  EXPECT_EQ(ctx_focused_id(kit.ctx), c);  // wraps
  kit.frame({press(Key::ArrowDown), press(Key::ArrowRight)}, widgets);
  EXPECT_EQ(ctx_focused_id(kit.ctx), c);  // arrows never move focus
  kit.frame({press(Key::Tab)}, [&](Region& r) {
    widgets(r);
    ctx_cancel_focus_direction(kit.ctx);
  });
  EXPECT_EQ(ctx_focused_id(kit.ctx), c);
  kit.frame({press(Key::Tab)}, [&](Region& r) {
    widgets(r);
    request_focus_id(kit.ctx, b);  // drops the pending Tab move
  });
  EXPECT_EQ(ctx_focused_id(kit.ctx), b);
  // Surrendering works only for the id that holds the focus, so a widget that has already lost it
  // cannot take it from b.
  surrender_focus_if(kit.ctx, a);
  EXPECT_EQ(ctx_focused_id(kit.ctx), b);
  surrender_focus_if(kit.ctx, b);
  EXPECT_EQ(ctx_focused_id(kit.ctx), kNoId);

  // ImGui's own navigation and Tab focusing never act.
  for (int i = 0; i < 3; ++i) {
    // The frame is repeated because ImGui may act on a focus request a frame after the key. The
    // text field and the button give it something to focus.
    kit.frame({press(Key::Tab), press(Key::ArrowDown)}, [&](Region&) {
      EXPECT_EQ(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard, 0);
      static char text[16] = "";
      ImGui::InputText("##field", text, sizeof text);
      ImGui::Button("button");
      // Tab is kept from ImGui even though these frames register no kit widget.
      EXPECT_FALSE(ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab)));
    });
  }
  // Frames leave no ImGui context current, and GImGui points to the current one, so it must be set
  // before these reads and is cleared again afterwards.
  ImGui::SetCurrentContext(kit.ctx.imgui());
  EXPECT_EQ(GImGui->ActiveId, 0u);
  EXPECT_EQ(GImGui->NavId, 0u);
  ImGui::SetCurrentContext(nullptr);
}

// Consuming changes ImGui's key state at once, and just for that key: Enter stops reading as
// pressed while Escape still does. Otherwise a text field drawn later in the frame would react to
// a press that a handler had already used.
TEST_F(InputTest, a_consumed_press_is_hidden_from_imgui_text_editing) {
  kit.frame({press(Key::Enter), press(Key::Escape)}, [&](Region&) {
    EXPECT_TRUE(ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)));
    EXPECT_TRUE(consume_enter_key(kit.ctx));
    EXPECT_FALSE(ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)));
    EXPECT_TRUE(ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)));
  });
  // Still held next frame: not a new press.
  kit.frame([&](Region&) { EXPECT_FALSE(ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)); });
}

TEST_F(InputTest, modal_layers_and_accessibility) {
  const LayerId low{LayerOrder::foreground, kit_id("low")}, top{LayerOrder::tooltip, kit_id("top")};
  kit.frame([&](Region&) {
    // The result is not checked in this frame, as no higher layer has registered yet. In the next
    // frame low gets false, because top is known from the frame before.
    modal_layer_register(kit.ctx, low);
    EXPECT_TRUE(modal_layer_register(kit.ctx, top));
  });
  kit.frame([&](Region&) {
    EXPECT_FALSE(modal_layer_register(kit.ctx, low));
    EXPECT_TRUE(modal_layer_register(kit.ctx, top));
  });
  const Rect r{{0, 0}, {10, 10}};
  kit.frame([&](Region&) { widget_info_button_label(kit.ctx, kit_id("b"), r, "Save", false); });
  EXPECT_TRUE(kit.ctx.accessibility_nodes().empty());  // no assistive technology
  kit.accessibility = true;
  kit.frame([&](Region&) {
    widget_info_button_label(kit.ctx, kit_id("b"), r, "Save", true);
    widget_info_slider_label(kit.ctx, kit_id("s"), r, "Level", 0.25, false);
    about_item_widget_info(kit.ctx, kit_id("about"), r);
  });
  // This refers to the context's own list, which each frame fills anew, so it is read before
  // another frame runs.
  const auto& nodes = kit.ctx.accessibility_nodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].role, A11yRole::button);
  EXPECT_EQ(nodes[0].selected, true);
  EXPECT_EQ(nodes[1].value, 0.25);
  EXPECT_FALSE(nodes[1].enabled);
  EXPECT_EQ(nodes[2].label, "Rumble Kiln · About");

  KitLanguageMemory language(kit.ctx);
  // The item name is kept as given and the word before it follows the language. Both Chinese
  // settings expect the same word, and Japanese expects the English one.
  const std::pair<i18n::CatalogLanguage, const char*> delete_words[] = {{i18n::CatalogLanguage::kEn, "Delete Slap"},
                                                                        {i18n::CatalogLanguage::kZhCn, "删除 Slap"},
                                                                        {i18n::CatalogLanguage::kZhHant, "删除 Slap"},
                                                                        {i18n::CatalogLanguage::kJa, "Delete Slap"}};
  for (const auto& [lang, want] : delete_words) {
    i18n::active_language_set(language, lang);
    kit.frame([&](Region&) { voice_delete_item_info(kit.ctx, kit_id("del"), r, "Slap"); });
    // One node, although an earlier frame left three: nodes do not pile up across frames.
    ASSERT_EQ(kit.ctx.accessibility_nodes().size(), 1u);
    EXPECT_EQ(kit.ctx.accessibility_nodes()[0].label, want);
  }
}

TEST_F(InputTest, consuming_keys_allocates_nothing) {
  // The list is built before the guarded block, because growing a vector allocates.
  std::vector<InputEvent> events;
  // Even i gives ArrowUp and odd i gives Enter, 100 presses of each.
  for (int i = 0; i < 200; ++i) events.push_back(press(i % 2 ? Key::Enter : Key::ArrowUp));
  kit.frame(events, [&](Region&) {
    int n = 0;
    EXPECT_REALTIME_SAFE({
      for (int i = 0; i < 1000; ++i) {
        n += consume_enter_key(kit.ctx);
        n += consume_escape_key(kit.ctx);
        n += consume_space_key(kit.ctx);
        n += consume_cmd_comma(kit.ctx);
        n += consume_undo_redo(kit.ctx).undo;
        n += value_control_keyboard_step(kit.ctx).handled;
      }
    });
    // In the first pass the 100 Enter presses count as one and the 100 ArrowUp presses as one
    // handled step. Both sets are then gone, so the other 999 passes add nothing.
    EXPECT_EQ(n, 2);
  });
}

}  // namespace
}  // namespace orvix_kit::testing

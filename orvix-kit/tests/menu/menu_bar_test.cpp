// The menu scene frame by frame: opening from a title, walking the rows,
// moving along the bar, closing, the pointer and the focus ring.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "orvix-kit/menu/menu_button.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/tests/menu/menu_driver.hpp"

namespace orvix_kit::testing {
namespace {

using menu::MenuNavigationState;

// Runs the menu scene through frames of keys and pointer events and checks which menus are open
// and which widget has focus, by label. The fixture starts with title One focused; tests then feed
// events through the driver, either one frame at a time to see a state in between or with settling
// frames to see where it ends. Scene responses and rects come from the latest build pass, so a
// row's position can be read only while its menu is drawn. A last test builds a menu button with
// no bar around it and repeats the opening, Right and Escape checks there.
class MenuBarTest : public ::testing::Test {
 protected:
  // Draws a frame before asking for focus, because title One has no id until it has been built
  // once.
  MenuBarTest() { d.start_with_one_focused(); }

  // Dereferences the parse result unchecked, so the name must be one parse_menu_key accepts.
  // "Ctrl+Down" becomes ArrowDown with both ctrl and command set.
  KeyEvent key(const char* name) { return *parse_menu_key(name); }
  // One frame with the key, no settling: the state right after it.
  void tap(const char* name) { d.frame({key(name)}); }
  // Gives "none" for no focus and also for a focused id that the last pass did not label.
  std::string focus() { return d.scene.label_of(fx.ctx.focused_id()); }
  // The walk ends at the first open title, so a second title open at the same time would not show
  // up here.
  std::string open() { return d.scene.open_chain(fx.ctx); }
  // A menu without stored state reads as a default one, so a false flag does not prove that state
  // was ever stored.
  MenuNavigationState nav(KitId menu) {
    return menu::menu_nav_state_load(fx.ctx, menu).value_or(MenuNavigationState{});
  }
  // at() throws for a label the last pass did not draw; open the menu before asking for one of its
  // rows.
  Vec2 centre_of(const char* label) { return d.scene.responses.at(label).rect.centre(); }
  void move_to(Vec2 p) { d.frame({PointerMovedEvent{p}}); }
  // Press and release go in separate frames, as with a real button, and the result is read after
  // settling.
  void click(Vec2 p) {
    d.frame({PointerMovedEvent{p}, pointer_press(p)});
    d.frame({pointer_release(p)});
    d.settle();
  }

  KitFixture fx;
  // Must stay below fx: members are constructed in declaration order, and the driver keeps a
  // reference to the fixture.
  MenuDriver d{fx};
};

TEST_F(MenuBarTest, keys_on_a_focused_closed_title_open_and_focus_a_row_in_the_next_pass) {
  const struct {
    const char* key;
    const char* focused;
  } cases[] = {{"Enter", "Alpha"}, {"Space", "Alpha"}, {"Down", "Alpha"}, {"Up", "More"}};
  for (const auto& c : cases) {
    // A new fixture per case, since the case before leaves its menu open.
    KitFixture f;
    MenuDriver drv(f);
    drv.start_with_one_focused();
    drv.frame({*parse_menu_key(c.key)});
    // The key's own frame opens the menu but focus is still on the title; the settling frames
    // below move it to a row.
    EXPECT_EQ(drv.status(), "open=One focus=One") << c.key;
    const auto s = menu::menu_nav_state_load(f.ctx, drv.scene.one.menu);
    ASSERT_TRUE(s) << c.key;
    EXPECT_TRUE(s->keyboard_active) << c.key;
    drv.settle();
    EXPECT_EQ(drv.status(), std::string("open=One focus=") + c.focused) << c.key;
  }
}

TEST_F(MenuBarTest, arrows_wrap_and_skip_disabled_rows) {
  // Opens One on Alpha, so the Up that follows tests the wrap from the first enabled row.
  d.press(key("Down"));
  EXPECT_EQ(d.press(key("Up")), "open=One focus=More");     // first -> last
  EXPECT_EQ(d.press(key("Down")), "open=One focus=Alpha");  // last -> first
  EXPECT_EQ(d.press(key("Down")), "open=One focus=Gamma");  // Beta is disabled
  EXPECT_EQ(d.press(key("Up")), "open=One focus=Alpha");
  // Right on a row that opens nothing moves along the bar.
  EXPECT_EQ(d.press(key("Right")), "open=Two focus=Delta");
}

TEST_F(MenuBarTest, left_in_a_submenu_closes_only_the_submenu) {
  // Up opens One on its last row, More, ready for Right to open the submenu.
  d.press(key("Up"));
  EXPECT_EQ(d.press(key("Right")), "open=One>More focus=Inner 1");
  EXPECT_EQ(d.press(key("Left")), "open=One focus=More");
  // The flag is kept under the submenu's own id, not under One's.
  EXPECT_TRUE(nav(d.scene.more.menu).closed_by_keyboard);
  // The closed submenu does not come back while the pointer rests.
  d.frame();
  EXPECT_EQ(open(), "One");
  // Right in a submenu moves to the next top-level menu.
  d.press(key("Right"));
  // The press before reopened the submenu on Inner 1, so this one starts inside it and leaves for
  // Two.
  EXPECT_EQ(d.press(key("Right")), "open=Two focus=Delta");
}

TEST_F(MenuBarTest, left_and_right_on_a_closed_title_move_focus_only) {
  EXPECT_EQ(d.press(key("Right")), "open=none focus=Two");
  EXPECT_EQ(d.press(key("Right")), "open=none focus=One");  // Three is disabled
  EXPECT_EQ(d.press(key("Left")), "open=none focus=Two");
  // Moving along a closed bar still records the title last reached, although no menu opens.
  const auto bar = menu::menu_bar_nav_state_load(fx.ctx, d.scene.bar);
  EXPECT_EQ(bar.switch_target, d.scene.two.id);
}

TEST_F(MenuBarTest, left_and_right_on_an_open_title_switch_menus) {
  click(centre_of("One"));
  EXPECT_EQ(d.status(), "open=One focus=One");
  EXPECT_EQ(d.press(key("Right")), "open=Two focus=Delta");
  // This press starts from row Delta, not from a title, because the switch moved focus into the
  // new menu.
  EXPECT_EQ(d.press(key("Left")), "open=One focus=Alpha");
}

TEST_F(MenuBarTest, escape_ignores_ctrl_and_accepts_shift) {
  d.press(key("Down"));
  EXPECT_EQ(d.press(key("Ctrl+Escape")), "open=One focus=Alpha");
  EXPECT_EQ(d.press(key("Ctrl+Down")), "open=One focus=Alpha");
  EXPECT_EQ(d.press(key("Shift+Escape")), "open=none focus=One");
  // The state outlives the popup, so it can still be read once the menu has closed.
  EXPECT_TRUE(nav(d.scene.one.menu).closed_by_keyboard);
  EXPECT_FALSE(nav(d.scene.one.menu).keyboard_active);
}

TEST_F(MenuBarTest, a_pointer_click_opens_without_focusing_a_row_and_closes_again) {
  // Drops the fixture's initial focus, so that focus on One below can only come from the press.
  fx.ctx.request_focus(kNoId);
  click(centre_of("One"));
  EXPECT_EQ(open(), "One");
  EXPECT_EQ(focus(), "One");  // the press focuses the title, no row
  EXPECT_FALSE(nav(d.scene.one.menu).keyboard_active);
  EXPECT_FALSE(nav(d.scene.one.menu).pending_focus.has_value());
  click(centre_of("One"));
  EXPECT_EQ(open(), "none");
  // Compares the id itself, since focus() would also say "none" for an unlabelled widget.
  EXPECT_EQ(fx.ctx.focused_id(), kNoId);  // the title gives up focus
}

TEST_F(MenuBarTest, a_press_outside_closes_the_menu) {
  click(centre_of("One"));
  // Clear of the bar, which spans x 16 to 376 and y 12 to 40.
  click({500.0f, 400.0f});
  EXPECT_EQ(open(), "none");
}

TEST_F(MenuBarTest, a_click_on_a_row_does_not_reach_the_control_under_the_menu) {
  click(centre_of("One"));
  // Copied now because the row's response is gone from the scene once the menu closes.
  const Rect row = d.scene.responses.at("Alpha").rect;
  int under_clicks = 0;
  // Runs after the bar in each pass, on the root region, with the row's own rect. It captures
  // locals by reference but is stored in the fixture, so no frame may run after this body ends.
  d.scene.after = [&](Region& root) {
    const components::ControlResponse r =
        components::control_interact(root, runtime::kit_id(root.id(), "under-the-menu"), row, components::kSenseClick);
    under_clicks += r.clicked ? 1 : 0;
  };
  click(row.centre());
  EXPECT_EQ(d.scene.chosen, std::vector<std::string>{"Alpha"});
  EXPECT_EQ(under_clicks, 0);
  // With the menu closed the same place is the control's own.
  click(row.centre());
  // Also shows that the control does respond at this spot, which gives the zero above its meaning.
  EXPECT_EQ(under_clicks, 1);
}

TEST_F(MenuBarTest, choosing_a_row_closes_the_whole_chain) {
  d.press(key("Up"));
  d.press(key("Right"));
  // Inner 1 sits two levels deep, yet choosing it must close One as well as the submenu.
  EXPECT_EQ(d.press(key("Enter")), "open=none focus=none");
  EXPECT_EQ(d.scene.chosen, std::vector<std::string>{"Inner 1"});
}

TEST_F(MenuBarTest, pointer_motion_hands_the_menu_back_to_the_pointer) {
  d.press(key("Down"));
  EXPECT_TRUE(nav(d.scene.one.menu).keyboard_active);
  // Motion anywhere is enough, even far from the menu, and it counts in the same frame.
  move_to({500.0f, 300.0f});
  EXPECT_FALSE(nav(d.scene.one.menu).keyboard_active);
}

TEST_F(MenuBarTest, hover_switches_menus_only_in_frames_of_pointer_motion) {
  click(centre_of("One"));
  // A key in the same frame: no switch.
  d.frame({PointerMovedEvent{centre_of("Two")}, KeyEvent{Key::F5, true, false, {}}});
  d.settle();
  // The pointer now rests on Two, and the settling frames without motion must not switch either.
  EXPECT_EQ(open(), "One");
  // Motion alone: Two opens in One's place.
  move_to({centre_of("Two").x + 2.0f, centre_of("Two").y});
  // The pointer was already over Two, so the move above shifts it by two points to count as new
  // motion.
  const FrameResult r = d.frame();
  EXPECT_EQ(r.passes, 2);  // the newly hovered menu is measured first
  d.settle();
  EXPECT_EQ(open(), "Two");
  // The disabled title never opens by hover.
  move_to(centre_of("Three"));
  d.settle();
  EXPECT_EQ(open(), "Two");
}

TEST_F(MenuBarTest, a_title_made_disabled_closes_its_menu) {
  d.press(key("Down"));
  // The scene now builds One inside a disabled region while its menu is still open.
  d.scene.one_enabled = false;
  d.frame();
  d.settle();
  EXPECT_EQ(open(), "none");
}

TEST_F(MenuBarTest, keys_belong_to_a_focused_field_outside_the_menu) {
  d.scene.with_field = true;
  bool down_reached = false;
  bool up_reached = false;
  // Runs after the menu in each pass, so a key can be consumed here only if the menu left it
  // alone.
  d.scene.after = [&](Region& root) {
    down_reached = down_reached || consume_plain_key(root.ctx(), Key::ArrowDown);
    up_reached = up_reached || consume_plain_key(root.ctx(), Key::ArrowUp);
  };
  click(centre_of("One"));
  // The click focused One; this moves focus to the field while One stays open. The id must be made
  // from the same text as in the scene.
  fx.ctx.request_focus(runtime::kit_id("menu-scene-field"));
  d.frame();
  d.press(key("Down"));
  d.press(key("Up"));
  EXPECT_EQ(d.status(), "open=One focus=Field");
  EXPECT_TRUE(down_reached);
  EXPECT_TRUE(up_reached);
}

// The focus ring of a closed title: drawn in accent_strong only with the
// window and the title focused and the pointer elsewhere.
TEST_F(MenuBarTest, the_title_ring_needs_window_and_title_focus_and_the_pointer_elsewhere) {
  // Draws a frame of its own and looks for any vertex in accent_strong, so it tells that a ring is
  // drawn but not whose.
  const auto ring_drawn = [&] {
    bool found = false;
    d.frame({}, [&](const ImDrawData& data) {
      const theme::ThemeTokens t = theme::theme_tokens_for(fx.ctx);
      const ImU32 want = primitives::to_imgui_u32(t.accent_strong);
      for (int l = 0; l < data.CmdListsCount; ++l) {
        for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) found = found || v.col == want;
      }
    });
    return found;
  };
  EXPECT_TRUE(ring_drawn());
  move_to(centre_of("One"));
  EXPECT_FALSE(ring_drawn());
  move_to({500.0f, 400.0f});
  fx.window.focused = false;
  EXPECT_FALSE(ring_drawn());
  fx.window.focused = true;
  fx.ctx.request_focus(d.scene.two.id);
  d.frame();
  EXPECT_TRUE(ring_drawn());  // now Two's
  fx.ctx.request_focus(kNoId);
  EXPECT_FALSE(ring_drawn());
}

}  // namespace
}  // namespace orvix_kit::testing

namespace orvix_kit::testing {
namespace {

TEST_F(MenuBarTest, the_pointer_opens_a_submenu_by_hover_and_chooses_in_it) {
  click(centre_of("One"));
  move_to(centre_of("More"));
  d.settle();
  EXPECT_EQ(open(), "One>More");
  // A response for Inner 1 means the submenu's rows were really drawn, not just that the state
  // says open.
  EXPECT_FALSE(d.scene.responses.count("Inner 1") == 0);
  // Moving onto another row of the parent closes the submenu.
  move_to(centre_of("Gamma"));
  d.settle();
  EXPECT_EQ(open(), "One");
  move_to(centre_of("More"));
  d.settle();
  const Vec2 inner = centre_of("Inner 2");
  // Enters the submenu row off centre first, then clicks its centre, as a moving hand would.
  move_to({inner.x - 40.0f, inner.y});
  click(inner);
  EXPECT_EQ(d.scene.chosen, std::vector<std::string>{"Inner 2"});
  EXPECT_EQ(open(), "none");
}

TEST_F(MenuBarTest, clicking_another_title_while_a_menu_is_open_switches_to_it) {
  click(centre_of("One"));
  // The press lands outside One's popup and comes with a move onto Two; neither may leave the bar
  // with nothing open.
  click(centre_of("Two"));
  EXPECT_EQ(open(), "Two");
}

}  // namespace
}  // namespace orvix_kit::testing

namespace orvix_kit::testing {
namespace {

// A menu button outside any bar: its keys open it; Left and Right have no
// bar to move along.
TEST(MenuButtonAlone, opens_from_its_keys_and_stays_without_a_bar) {
  KitFixture fx;
  KitId title = kNoId;
  KitId alpha = kNoId;
  std::optional<MenuNavigationState> nav;
  const auto build = [&](Region& root) {
    Region area = root.child("alone", {{40.0f, 40.0f}, {300.0f, 70.0f}});
    const auto r = menu::menu_button_show(area, "Alone", [&](Region& popup, const menu::MenuIds& ids) {
      EXPECT_EQ(ids.bar, kNoId);
      EXPECT_EQ(ids.parent, kNoId);
      // The popup id derives from the title's id, which lets the checks below compute it without
      // the scene.
      EXPECT_EQ(ids.menu, runtime::kit_id(ids.anchor, "popup"));
      menu::menu_navigation_scope(popup, ids, [&](Region& rows) {
        alpha = menu::menu_entry_add(menu::menu_entry_new("Alpha"), rows).id;
        menu::menu_entry_add(menu::menu_entry_new("Beta"), rows);
      });
      // The content's return value comes back through r.inner, which is empty in passes where the
      // popup is not drawn.
      return 7;
    });
    title = r.response.id;
    nav = menu::menu_nav_state_load(fx.ctx, runtime::kit_id(title, "popup"));
    if (r.inner) {
      EXPECT_EQ(*r.inner, 7);
    }
  };
  const auto settle = [&] {
    // The work is in the condition: empty frames run until no repaint is asked for, at most 60.
    for (int i = 0; i < 60 && fx.frame(build).repaint_after_s; ++i) {
    }
  };
  fx.frame(build);
  // Possible only after the first frame, which fills in the title's id.
  fx.ctx.request_focus(title);
  fx.frame({press(Key::ArrowDown)}, build);
  settle();
  EXPECT_EQ(fx.ctx.focused_id(), alpha);
  fx.frame({press(Key::ArrowRight)}, build);
  settle();
  EXPECT_TRUE(menu::menu_popup_is_open(fx.ctx, runtime::kit_id(title, "popup")));
  EXPECT_EQ(fx.ctx.focused_id(), alpha);
  fx.frame({press(Key::Escape)}, build);
  settle();
  EXPECT_FALSE(menu::menu_popup_is_open(fx.ctx, runtime::kit_id(title, "popup")));
  EXPECT_EQ(fx.ctx.focused_id(), title);
  // nav is reloaded in each build, so it holds the state of the last settling frame.
  ASSERT_TRUE(nav);
  EXPECT_TRUE(nav->closed_by_keyboard);
}

}  // namespace
}  // namespace orvix_kit::testing

// Menu rows and their widths, picking the next row, the menu look and the
// popup machinery's per-menu state.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orvix-kit/menu/menu_button.hpp"
#include "orvix-kit/menu/menu_text.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/tests/menu/menu_driver.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::menu;

// Checks the parts beneath the menu scene: which item a key moves to, the style and width rules,
// the vertices a row draws and the state stored per menu. WidthRig and RowRig draw rows without a
// popup, so a test can change one input and look at the next frame. Width tests depend on frame
// order, because rows offer their widths in one frame and are aligned to the widest in a later
// pass. Drawing tests compare vertex positions and colours instead of pictures.
TEST(MenuPick, first_last_and_steps_over_enabled_items) {
  const ItemList items = {{11, 1}, {12, 0}, {13, 1}, {14, 1}, {15, 0}};
  // A current id that is disabled or not in the list makes a step act like first, or like last in
  // reverse: 99 gives 11 forward and 14 back.
  const struct {
    KitId current;
    MenuPick mode;
    bool reverse;
    std::optional<KitId> want;
  } cases[] = {
      {0, MenuPick::first, false, 11}, {0, MenuPick::last, false, 14},
      {11, MenuPick::step, false, 13},                                   // a disabled item never blocks
      {13, MenuPick::step, true, 11},  {14, MenuPick::step, false, 11},  // wrap forward
      {11, MenuPick::step, true, 14},                                    // wrap back
      {12, MenuPick::step, false, 11},                                   // a disabled current is unknown
      {99, MenuPick::step, false, 11}, {99, MenuPick::step, true, 14},
      {0, MenuPick::step, false, 11},  {0, MenuPick::step, true, 14},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menu_nav_pick_item(items, c.current, c.mode, c.reverse), c.want)
        << c.current << " mode " << int(c.mode) << " reverse " << c.reverse;
  }
  const ItemList none_enabled = {{1, 0}, {2, 0}};
  for (MenuPick mode : {MenuPick::first, MenuPick::last, MenuPick::step}) {
    // Id 1 is in the list but disabled, so the result is empty and the current item is not handed
    // back.
    EXPECT_EQ(menu_nav_pick_item(none_enabled, 1, mode, false), std::nullopt);
    EXPECT_EQ(menu_nav_pick_item(ItemList{}, 0, mode, true), std::nullopt);
  }
  const ItemList single = {{7, 1}};
  // With one enabled item a step wraps round to the item itself.
  EXPECT_EQ(menu_nav_pick_item(single, 7, MenuPick::step, false), 7u);
}

TEST(MenuLook, style_and_aligned_width) {
  for (bool dark : {true, false}) {
    const theme::ThemeTokens t = dark ? theme::theme_palette_dark() : theme::theme_palette_light();
    runtime::KitStyle s = runtime::default_style(dark);
    // Saved before the style is applied, because only the vertical spacing is replaced and the
    // horizontal one must survive.
    const float spacing_x = s.spacing.item_spacing.x;
    menu_style_apply(s, t);
    EXPECT_EQ(s.spacing.interact_height, 28.0f);
    EXPECT_EQ(s.spacing.button_padding, (Vec2{8.0f, 4.0f}));
    EXPECT_EQ(s.spacing.item_spacing, (Vec2{spacing_x, 2.0f}));
    EXPECT_EQ(s.spacing.menu_margin, (runtime::Margin{6.0f, 6.0f, 6.0f, 6.0f}));
    EXPECT_EQ(s.visuals.window_fill, t.raised);
    EXPECT_EQ(s.visuals.popup_shadow.offset_y, dark ? 14 : 10);
    EXPECT_EQ(s.visuals.popup_shadow.blur, dark ? 34 : 28);
    EXPECT_EQ(s.visuals.popup_shadow.colour.a, dark ? 145 : 38);
    EXPECT_EQ(s.visuals.widgets.hovered.weak_bg_fill, t.accent_tint);
    EXPECT_EQ(s.visuals.widgets.inactive.bg_stroke.width, 0.0f);
  }
  KitFixture fx;
  EXPECT_EQ(menu_aligned_width_load(fx.ctx, 5), 232.0f);  // no state
  MenuNavigationState s;
  s.row_width = 120.0f;
  menu_nav_state_store(fx.ctx, 5, s);
  // 232 is a floor on reading: a stored 120 reads as 232, while the 250 stored next reads as
  // itself.
  EXPECT_EQ(menu_aligned_width_load(fx.ctx, 5), 232.0f);
  s.row_width = 250.0f;
  menu_nav_state_store(fx.ctx, 5, s);
  EXPECT_EQ(menu_aligned_width_load(fx.ctx, 5), 250.0f);
}

TEST(MenuWidths, natural_width_is_label_and_hint_plus_64_at_least_200) {
  // Label plus hint plus 64, not less than 200: 10 + 64 = 74 is raised to 200, 100 + 36 + 64 lands
  // exactly on 200, and 150 + 20 + 64 gives 234.
  EXPECT_EQ(menu_item_natural_width(10.0f, 0.0f), 200.0f);
  EXPECT_EQ(menu_item_natural_width(100.0f, 36.0f), 200.0f);
  EXPECT_EQ(menu_item_natural_width(150.0f, 20.0f), 234.0f);
}

// A menu's content on its own (no popup): rows that offer the given widths.
struct WidthRig {
  KitFixture fx;
  MenuIds ids{runtime::kit_id("anchor"), runtime::kit_id("anchor-menu"), 0, 0};
  // Change this between frames to make the rows offer other widths to the same menu.
  std::vector<float> widths;
  FrameResult frame() {
    return fx.frame({}, [&](Region& root) {
      Region area = root.child("content", {{20.0f, 20.0f}, {400.0f, 300.0f}});
      menu_navigation_scope(area, ids, [&](Region& rows) {
        for (float w : widths) {
          const MenuRow r = menu_row_take(rows, "row", w, true);
          (void)r;
        }
      });
    });
  }
  // Dereferences the stored state, so frame() must have run at least once.
  float row_width() { return menu_nav_state_load(fx.ctx, ids.menu)->row_width; }
};

TEST(MenuWidths, changes_of_half_a_point_or_less_are_ignored) {
  WidthRig rig;
  rig.widths = {200.0f, 240.0f};
  rig.frame();
  EXPECT_EQ(rig.row_width(), 240.0f);
  // The same widths again must not ask for a repaint, or an open menu would never settle.
  EXPECT_FALSE(rig.frame().repaint_after_s);
  rig.widths = {240.4f};
  EXPECT_FALSE(rig.frame().repaint_after_s);
  // 240.4 is only 0.4 away from 240, so the old width is kept; 241 is a full point away and
  // replaces it.
  EXPECT_EQ(rig.row_width(), 240.0f);
  rig.widths = {241.0f};
  const FrameResult r = rig.frame();
  EXPECT_EQ(rig.row_width(), 241.0f);
  ASSERT_TRUE(r.repaint_after_s);  // not a sizing pass: laid out again next frame
  EXPECT_EQ(*r.repaint_after_s, 0.0);
  // A single pass means the frame with the old alignment was shown, and the repaint request brings
  // the corrected one.
  EXPECT_EQ(r.passes, 1);
  rig.widths = {150.0f};
  rig.frame();
  // The width may shrink too, but what is stored stops at the 232 floor and not at the 150
  // offered.
  EXPECT_EQ(rig.row_width(), 232.0f);
}

TEST(MenuWidths, rows_of_a_menu_share_the_widest_row) {
  KitFixture fx;
  MenuDriver d(fx);
  d.start_with_one_focused();
  d.press(*parse_menu_key("Down"));
  EXPECT_EQ(d.scene.responses.at("Alpha").rect.width(), 232.0f);  // all prefer less
  EXPECT_EQ(d.scene.responses.at("More").rect.width(), 232.0f);
  const std::string wide = "A row with a label long enough to need more room";
  // Added while the menu is already open, so the other rows keep the old width for one frame
  // before they follow.
  d.scene.extra_row = wide;
  d.frame();
  const float natural = d.scene.responses.at(wide).rect.width();
  // Well above the 232 floor, so the equal widths checked below cannot come from the floor.
  EXPECT_GT(natural, 260.0f);
  EXPECT_EQ(d.scene.responses.at("Alpha").rect.width(), 232.0f);  // from the next frame on
  d.frame();
  EXPECT_EQ(d.scene.responses.at("Alpha").rect.width(), natural);
  EXPECT_EQ(d.scene.responses.at("More").rect.width(), natural);
  EXPECT_EQ(menu_aligned_width_load(fx.ctx, d.scene.one.menu), natural);
}

TEST(MenuWidths, a_new_popup_is_measured_in_a_discarded_sizing_pass) {
  KitFixture fx;
  MenuDriver d(fx);
  const std::string wide = "A row with a label long enough to need more room";
  // Set before the menu first opens, so its very first layout already needs more than the floor.
  d.scene.extra_row = wide;
  d.start_with_one_focused();
  // Both passes fall inside the key's own frame, unlike a row added to an open menu, which takes
  // another frame.
  const FrameResult r = d.frame({*parse_menu_key("Down")});
  EXPECT_EQ(r.passes, 2);
  // The shown pass already lays the rows out at the new width.
  EXPECT_EQ(d.scene.responses.at("Alpha").rect.width(), d.scene.responses.at(wide).rect.width());
  d.settle();
  EXPECT_EQ(d.status(), "open=One focus=Alpha");  // the pending focus survived the discard
}

// Draws one row in a bare region and returns the vertices of the frame.
struct RowRig {
  KitFixture fx;
  MenuEntry item = menu_entry_new("Label");
  Rect rect;
  components::ControlResponse response;
  // Vertices of all command lists are copied in the present callback, because ImGui's draw data is
  // valid only until the next frame begins.
  std::vector<ImDrawVert> frame(std::vector<InputEvent> events = {}) {
    std::vector<ImDrawVert> verts;
    fx.frame(
        std::move(events),
        [&](Region& root) {
          Region area = root.child("row", {{20.0f, 20.0f}, {300.0f, 48.0f}});
          // Kept from the latest pass, so tests read the outcome of the frame they have just run.
          response = menu_entry_add(item, area);
          rect = response.rect;
        },
        [&](const ImDrawData& data) {
          for (int l = 0; l < data.CmdListsCount; ++l) {
            const auto& vb = data.CmdLists[l]->VtxBuffer;
            verts.insert(verts.end(), vb.begin(), vb.end());
          }
        });
    return verts;
  }
  theme::ThemeTokens tokens() { return theme::theme_tokens_for(fx.ctx); }
};

bool same_vertices(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
  // The size check must come first: std::equal is given no end for b and would otherwise read past
  // it.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const ImDrawVert& x, const ImDrawVert& y) {
           // Texture coordinates are left out, so two glyphs count as different only if their
           // quads or colours differ.
           return x.pos.x == y.pos.x && x.pos.y == y.pos.y && x.col == y.col;
         });
}

std::vector<ImDrawVert> with_colour(const std::vector<ImDrawVert>& v, primitives::Colour c) {
  std::vector<ImDrawVert> out;
  // The packed colour must match exactly, alpha included, so a halved colour is not found when
  // searching for the full one.
  const ImU32 want = primitives::to_imgui_u32(c);
  std::copy_if(v.begin(), v.end(), std::back_inserter(out), [&](const ImDrawVert& x) { return x.col == want; });
  return out;
}

TEST(MenuRows, the_check_mark_replaces_the_icon) {
  const auto draw = [](bool checked, icons::IconId icon) {
    // A new rig per drawing keeps hover and animation state from one out of the next.
    RowRig rig;
    rig.item.checked = checked;
    rig.item.icon = icon;
    return rig.frame();
  };
  EXPECT_TRUE(same_vertices(draw(true, 3), draw(true, 40)));
  // The control case: without the check mark the two icons do draw differently, so the equality
  // above is no accident.
  EXPECT_FALSE(same_vertices(draw(false, 3), draw(false, 40)));
  EXPECT_TRUE(same_vertices(draw(true, 3), draw(false, kCheckIcon)));
}

TEST(MenuRows, a_disabled_row_is_drawn_in_half_muted_and_never_activates) {
  RowRig rig;
  rig.item.enabled = false;
  // The shortcut adds a hint, so the search for full muted below covers the hint as well as the
  // label.
  rig.item.shortcut = KeyboardShortcut{runtime::Modifiers::command_key(), runtime::Key::ArrowUp};
  std::vector<ImDrawVert> v = rig.frame();
  const theme::ThemeTokens t = rig.tokens();
  EXPECT_FALSE(with_colour(v, primitives::colour_scaled(t.muted, 0.5f)).empty());
  EXPECT_TRUE(with_colour(v, t.text).empty());
  EXPECT_TRUE(with_colour(v, t.muted).empty());  // the hint is halved too
  // Read from the frame just drawn, which is why that frame comes before the pointer events.
  const Vec2 c = rig.rect.centre();
  rig.frame({PointerMovedEvent{c}, pointer_press(c)});
  rig.frame({pointer_release(c)});
  EXPECT_FALSE(rig.response.clicked);
  // Focus is requested directly, so Enter is tried on the row even though the pointer could not
  // activate it.
  rig.fx.ctx.request_focus(rig.response.id);
  rig.frame({press(Key::Enter)});
  EXPECT_FALSE(rig.response.clicked);
}

TEST(MenuRows, the_hint_ends_nine_points_from_the_right_edge) {
  RowRig rig;
  rig.item.shortcut = KeyboardShortcut{runtime::Modifiers::command_key(), runtime::Key::ArrowUp};
  rig.frame();  // the arrow's glyph may join the atlas first
  const std::vector<ImDrawVert> hint = with_colour(rig.frame(), rig.tokens().muted);
  ASSERT_FALSE(hint.empty());
  float right = -1.0f;
  for (const ImDrawVert& v : hint) right = std::max(right, v.pos.x);
  EXPECT_EQ(rig.rect.width(), 200.0f);  // a short row is still 200 wide
  // Half a point of slack to the right and three to the left: with the row's edge at 220, the last
  // hint vertex must lie between 208 and 211.5.
  EXPECT_LE(right, rig.rect.max.x - 9.0f + 0.5f);
  EXPECT_GE(right, rig.rect.max.x - 9.0f - 3.0f);
}

TEST(MenuRows, reduced_motion_highlights_fully_in_the_first_hovered_frame) {
  for (bool reduced : {true, false}) {
    RowRig rig;
    theme::ThemeTokens t = theme::theme_palette_dark();
    t.reduced_motion = reduced;
    theme::install_global_theme(t, rig.fx.ctx);
    // This frame only supplies the rect; the next one is the first with the pointer over the row.
    rig.frame();
    const std::vector<ImDrawVert> v = rig.frame({PointerMovedEvent{rig.rect.centre()}});
    // The exact accent_tint shows up at once only with reduced motion; otherwise the highlight is
    // still on its way in this frame.
    EXPECT_EQ(with_colour(v, rig.tokens().accent_tint).empty(), !reduced) << reduced;
  }
}

TEST(MenuRows, measure_label_row_width_sums_texts_padding_and_gaps) {
  KitFixture fx;
  EXPECT_EQ(measure_label_row_width(fx.ctx, {}), 0.0f);
  fx.frame({}, [&](Region&) {
    const std::string_view texts[] = {"Voice", "Edit", "View"};
    float sum = 0.0f;
    // Measured in the same family at size 14, so the expected sum follows the font in use; 44
    // points for the three labels come on top.
    for (auto s : texts) sum += menu_text_width(fx.ctx, menu_button_family(fx.ctx), 14.0f, s);
    EXPECT_GT(sum, 0.0f);
    EXPECT_FLOAT_EQ(measure_label_row_width(fx.ctx, texts), sum + 42.0f + 2.0f);
  });
}

TEST(MenuRows, title_popup_bookkeeping) {
  KitFixture fx;
  components::ControlResponse r;
  EXPECT_EQ(menu_popup_for_title(fx.ctx, r, 9, 0).state, 0);
  r.clicked = true;
  EXPECT_EQ(menu_popup_for_title(fx.ctx, r, 9, 0).state, 2);  // keyboard activation
  // clicked is still set from the step before, so this is a pointer click, and it gives the same
  // state as the keyboard.
  r.clicked_by_pointer = true;
  EXPECT_EQ(menu_popup_for_title(fx.ctx, r, 9, 1).state, 2);
}

TEST(MenuState, a_cycle_of_open_submenus_ends_the_chain_walk) {
  KitFixture fx;
  fx.frame([](Region&) {});
  // The three states link 1 to 2, 2 to 3 and 3 back to 1, so a walk that only stopped at a menu
  // without a submenu would never return.
  fx.ctx.memory().store(runtime::keys::menu_state(1), ToolkitMenuState{2, 0});
  fx.ctx.memory().store(runtime::keys::menu_state(2), ToolkitMenuState{3, 0});
  fx.ctx.memory().store(runtime::keys::menu_state(3), ToolkitMenuState{1, 0});
  menu_chain_mark_shown(fx.ctx, 1);
  for (KitId m : {1, 2, 3}) {
    // The states were stored with 0 as their pass; finding the current pass in all three shows the
    // walk reached each before it ended.
    EXPECT_EQ(fx.ctx.memory().load<ToolkitMenuState>(runtime::keys::menu_state(m))->shown_pass, fx.ctx.pass_number());
  }
}

TEST(MenuState, a_menu_unseen_for_two_passes_loses_its_open_submenu) {
  KitFixture fx;
  // Draws no menu, so nothing refreshes the shown marks and they grow older with each call.
  const auto idle = [&] { fx.frame([](Region&) {}); };
  idle();
  // Marked one by one, because menu 1 has no link to menu 2 yet for the walk to follow.
  menu_chain_mark_shown(fx.ctx, 2);
  menu_chain_mark_shown(fx.ctx, 1);
  menu_set_open_submenu(fx.ctx, 1, 2);
  idle();  // one pass later: both still count as shown
  EXPECT_EQ(menu_open_item_get(fx.ctx, 1), 2u);
  idle();
  // Two passes without being shown is too old, so the link reads as gone.
  EXPECT_EQ(menu_open_item_get(fx.ctx, 1), kNoId);

  // The open submenu itself unseen: cleared although the menu is shown.
  menu_chain_mark_shown(fx.ctx, 2);
  menu_set_open_submenu(fx.ctx, 1, 2);
  menu_chain_mark_shown(fx.ctx, 1);
  idle();
  idle();
  // Refreshes menu 1 alone by writing its state; menu_chain_mark_shown would follow the link and
  // refresh menu 2 as well.
  fx.ctx.memory().update<ToolkitMenuState>(runtime::keys::menu_state(1),
                                           [&](ToolkitMenuState& s) { s.shown_pass = fx.ctx.pass_number(); });
  EXPECT_EQ(menu_open_item_get(fx.ctx, 1), kNoId);
  // Absent state reads as no open submenu, shown now.
  EXPECT_EQ(toolkit_menu_state_load(fx.ctx, 77), (ToolkitMenuState{kNoId, fx.ctx.pass_number()}));
}

}  // namespace
}  // namespace orvix_kit::testing

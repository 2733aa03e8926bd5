/*
 * Checks buttons, icon buttons, chips, toggles, shortcut hints, slider knobs and tone pieces at
 * two levels. Sizes, colours and texts come from functions called directly with tables of inputs.
 * Behaviour is tested by running frames: a build closure draws the widget and stores its response
 * in captured variables, the frame call feeds in events, and the test reads the variables
 * afterwards. A few tests inspect the emitted vertices instead, to check colour, extent and
 * drawing cost.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "kit_fixture.hpp"
#include "overlay_fixture.hpp"
#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/shortcut_hint.hpp"
#include "orvix-kit/components/slider_knob.hpp"
#include "orvix-kit/components/toggle_switch.hpp"
#include "orvix-kit/runtime/input_focus.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;
using primitives::Colour;
using theme::ThemeTokens;

// Works on a copy, so the caller's tokens keep their own density.
ThemeTokens compact(ThemeTokens t) {
  t.comfortable = false;
  return t;
}

// Text widths are passed in as plain numbers, so the expected sizes do not depend on a font. The
// width is the sum of content and both pads: a medium label of 40 gives 40 + 12 + 12 = 64. An icon
// beside a label reduces the pad on its own side, from 12 to 10 at medium and from 15 to 13 at
// large.
TEST(ButtonMetrics, sizes_labels_icons_dot_and_shortcut) {
  const ThemeTokens t = theme::theme_palette_dark();  // comfortable
  struct Case {
    const char* name;
    KitButton button;
    float label_w, shortcut_w, available;
    float width, height, pad_left, pad_right;
  };
  KitButton icon_only{.label = "", .leading_icon = 3, .size = SizeVariant::small};
  KitButton plain{.label = "Save", .size = SizeVariant::medium};
  KitButton lead{.label = "Save", .leading_icon = 3, .size = SizeVariant::medium};
  KitButton both{.label = "Save", .leading_icon = 3, .trailing_icon = 4, .size = SizeVariant::medium};
  KitButton trail{.label = "Save", .trailing_icon = 4, .size = SizeVariant::large};
  KitButton dot{.label = "Save", .dot_tone = 2, .size = SizeVariant::small};
  KitButton shortcut{.label = "Undo",
                     .shortcut = KeyboardShortcut{runtime::Modifiers::command_key(), runtime::Key::Z},
                     .size = SizeVariant::medium};
  // Content and pads come to 14 + 24 = 38, so the minimum of 120 decides the width.
  KitButton wide_min{.label = "OK", .min_width = 120.0f, .size = SizeVariant::medium};
  // Takes the whole available width, 333 in its row, instead of the 38 its content needs.
  KitButton full{.label = "OK", .size = SizeVariant::medium, .full_width = true};
  // Content and pads come to 2 + 30 = 32, which is raised to the height of 34 so that the button
  // is at least square.
  KitButton tiny{.label = "x", .size = SizeVariant::large};
  const Case cases[] = {
      {"icon-only small", icon_only, 0, 0, 500, 32, 24, 9, 9},
      {"label medium", plain, 40, 0, 500, 64, 28, 12, 12},
      {"leading icon", lead, 40, 0, 500, 40 + 22.5f + 10 + 12, 28, 10, 12},
      {"both icons", both, 40, 0, 500, 40 + 45 + 20, 28, 10, 10},
      {"trailing icon large", trail, 40, 0, 500, 40 + 23.5f + 15 + 13, 34, 15, 13},
      {"dot small", dot, 40, 0, 500, 40 + 13 + 18, 24, 9, 9},
      {"shortcut", shortcut, 40, 30, 500, 40 + 42 + 24, 28, 12, 12},
      {"min width", wide_min, 14, 0, 500, 120, 28, 12, 12},
      {"full width", full, 14, 0, 333, 333, 28, 12, 12},
      {"never narrower than tall", tiny, 2, 0, 500, 34, 34, 15, 15},
  };
  for (const Case& c : cases) {
    const ButtonMetrics m = button_metrics(c.button, t, c.label_w, c.shortcut_w, c.available);
    EXPECT_FLOAT_EQ(m.width, c.width) << c.name;
    EXPECT_FLOAT_EQ(m.height, c.height) << c.name;
    EXPECT_FLOAT_EQ(m.pad_left, c.pad_left) << c.name;
    EXPECT_FLOAT_EQ(m.pad_right, c.pad_right) << c.name;
  }
  // Compact automatic: padding 9, height 24, icon 14.5.
  KitButton autoc{.label = "", .leading_icon = 3};
  const ButtonMetrics m = button_metrics(autoc, compact(t), 0, 0, 500);
  EXPECT_FLOAT_EQ(m.width, 14.5f + 18.0f);
  EXPECT_FLOAT_EQ(m.height, 24.0f);
}

// The automatic size is the one tested at both densities: it gives 28 when comfortable and 24 when
// compact. The toolbar size is the one row that is not square.
TEST(IconButtonMetrics, sizes_and_radii) {
  const ThemeTokens t = theme::theme_palette_dark();
  struct Case {
    IconButtonSize size;
    bool comfortable;
    float w, h, half;
    int radius;
  } cases[] = {
      {IconButtonSize::automatic, true, 28, 28, 8, 6},   {IconButtonSize::automatic, false, 24, 24, 7.25f, 6},
      {IconButtonSize::small, true, 24, 24, 7, 6},       {IconButtonSize::medium, true, 28, 28, 8, 6},
      {IconButtonSize::toolbar, true, 30, 26, 7.75f, 6}, {IconButtonSize::large, true, 34, 34, 8.75f, 7},
  };
  for (const Case& c : cases) {
    // Each row sets the density on a fresh copy, so no row depends on the one before it.
    ThemeTokens tt = t;
    tt.comfortable = c.comfortable;
    const IconButtonMetrics m = icon_button_metrics(c.size, tt);
    EXPECT_EQ(m.width, c.w);
    EXPECT_EQ(m.height, c.h);
    EXPECT_EQ(m.half_glyph, c.half);
    EXPECT_EQ(m.radius, c.radius);
  }
}

// Each channel moves toward black or white by the fraction t and is rounded. Toward black, 200 *
// 0.9 = 180; toward white, 100 + 155 * 0.08 = 112.4 gives 112. A colour with alpha 0 comes back as
// all zeros, whatever its channels held.
TEST(ButtonColours, shade_steps) {
  struct Case {
    Colour in;
    bool black;
    float t;
    Colour out;
  } cases[] = {
      {{100, 200, 50, 255}, true, 0.10f, {90, 180, 45, 255}},
      {{100, 200, 50, 255}, false, 0.08f, {112, 204, 66, 255}},
      {{100, 200, 50, 0}, false, 0.5f, {0, 0, 0, 0}},
      {{0, 0, 0, 255}, false, 1.0f, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(colour_shade(c.in, c.black, c.t), c.out);
  // A partial alpha keeps its alpha byte and stays premultiplied.
  const Colour half = colour_shade({60, 60, 60, 128}, false, 0.5f);
  EXPECT_EQ(half.a, 128);
  // In a premultiplied colour no channel may exceed its alpha, so 128 is the ceiling for red.
  EXPECT_LE(half.r, 128);
}

// The expected colours are built from the theme tokens with the same blend and shade helpers, so
// this table pins which token and which amount each variant uses, not the arithmetic. Both
// palettes are run because several amounts depend on whether the theme is dark.
TEST(ButtonColours, variant_table_dark_and_light) {
  for (const ThemeTokens& t : {theme::theme_palette_dark(), theme::theme_palette_light()}) {
    using primitives::colour_lerp;
    // Selection replaces the colours of the secondary and quiet variants with the accent tint,
    // while primary looks the same either way.
    struct Case {
      ButtonVariant v;
      bool selected;
      VariantColours want;
    } cases[] = {
        {ButtonVariant::primary, false, {t.accent, colour_shade(t.accent, true, t.dark ? 0.10f : 0.08f), t.on_accent}},
        {ButtonVariant::primary, true, {t.accent, colour_shade(t.accent, true, t.dark ? 0.10f : 0.08f), t.on_accent}},
        {ButtonVariant::secondary, false,
         t.dark ? VariantColours{colour_lerp(t.raised, t.subtle, 0.72f), colour_lerp(t.subtle, t.text, 0.06f), t.text}
                : VariantColours{colour_lerp(t.surface, t.subtle, 0.35f), t.subtle, t.text}},
        {ButtonVariant::secondary, true, {t.accent_tint, t.accent_tint, t.accent_strong}},
        {ButtonVariant::quiet, true, {t.accent_tint, t.accent_tint, t.accent_strong}},
        {ButtonVariant::quiet, false, {Colour{0, 0, 0, 0}, t.subtle, t.text}},
        {ButtonVariant::danger_soft,
         true,
         {colour_lerp(t.raised, t.danger, t.dark ? 0.14f : 0.08f),
          colour_lerp(t.raised, t.danger, t.dark ? 0.22f : 0.14f), t.danger}},
        {ButtonVariant::danger_solid,
         false,
         {t.dark ? Colour{0xc4, 0x26, 0x22, 255} : t.danger,
          colour_shade(t.dark ? Colour{0xc4, 0x26, 0x22, 255} : t.danger, true, 0.08f), Colour{255, 255, 255, 255}}},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(button_variant_colours(t, c.v, c.selected), c.want)
          << static_cast<int>(c.v) << " selected=" << c.selected << " dark=" << t.dark;
    }
  }
  // The dark danger_solid hover fill, by hand: #c42622 shaded 8 % toward black.
  EXPECT_EQ(button_variant_colours(theme::theme_palette_dark(), ButtonVariant::danger_solid, false).hover_fill,
            (Colour{180, 35, 31, 255}));
}

// The printed order is Ctrl, Alt, Shift, which is not the order of the flags: the first flag
// prints as Alt and the second as Ctrl. The fifth flag, set alone, also prints as Ctrl.
TEST(ShortcutHint, modifiers_in_order_and_arrow_glyphs) {
  KitFixture kit;
  struct Case {
    runtime::Modifiers m;
    runtime::Key key;
    const char* text;
  } cases[] = {
      {{false, true, true, false, false}, runtime::Key::Z, "Ctrl+Shift+Z"},
      {runtime::Modifiers::command_key(), runtime::Key::ArrowDown, "Ctrl+↓"},
      {{false, false, false, false, true}, runtime::Key::S, "Ctrl+S"},
      {{true, true, true, false, false}, runtime::Key::ArrowLeft, "Ctrl+Alt+Shift+←"},
      {{}, runtime::Key::F5, "F5"},
      {{false, true, false, false, false}, runtime::Key::Comma, "Ctrl+,"},
      {{true, false, false, false, false}, runtime::Key::Num1, "Alt+1"},
      {{}, runtime::Key::ArrowUp, "↑"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_shortcut_hint(kit.ctx, KeyboardShortcut{c.m, c.key}), c.text);
  }
}

// The centre is clamped to the range from l + 9 to r - 9, so on a track of 0 to 100 a request of
// -20 gives 9 and 300 gives 91. At a width of 18 the two limits meet. Below that they would cross,
// so the middle is used: 6 on a track of 12, and the shared end on a track of zero width.
TEST(SliderKnob, centre_stays_nine_points_inside_and_narrow_tracks_centre) {
  struct Case {
    float l, r, x, want;
  } cases[] = {
      {0, 100, 50, 50}, {0, 100, -20, 9}, {0, 100, 300, 91}, {0, 18, 3, 9},
      {0, 12, 0, 6},    {0, 12, 12, 6},   {10, 10, 4, 10},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(slider_knob_centre_x(c.l, c.r, c.x), c.want) << c.l << ".." << c.r;
  // A NaN position comes through as NaN and is not replaced by an end of the track.
  EXPECT_TRUE(std::isnan(slider_knob_centre_x(0, 100, NAN)));
}

// --- Scripted input ---------------------------------------------------------

class ControlsInput : public ::testing::Test {
 protected:
  // Installs the theme before the test body runs, so the first frame already draws with it.
  void SetUp() override { theme::install_global_theme(theme::theme_palette_dark(), kit.ctx); }
  // The default area runs from (20, 20) to (320, 80). The pointer tests rely on this: (30, 30)
  // lies inside it and (5, 5) outside.
  Region at(Region& root, const char* salt, float x = 20, float y = 20) {
    return root.child(salt, {{x, y}, {x + 300, y + 60}});
  }
  // GoogleTest builds a new fixture object for each test, so focus, pointer and key state do not
  // carry over between tests.
  KitFixture kit;
};

TEST_F(ControlsInput, enter_on_a_focused_button_is_used_up_but_stays_for_an_icon_button) {
  for (bool icon : {false, true}) {
    // A separate context for each kind of button keeps the first pass's focus and key press out of
    // the second.
    KitFixture k;
    bool clicked = false, later = false;
    const auto build = [&](Region& root) {
      Region r = root.child(icon ? "icon" : "button", {{20, 20}, {320, 80}});
      // Rebuilds the widget's id from the region id and the widget's salt, so that focus can be
      // requested before the widget is drawn. The salt has to match the one used by the widget, or
      // the focus goes to an id that nothing draws.
      const KitId id = runtime::kit_id(r.id(), icon ? "orvix-icon-button" : "orvix-button");
      k.ctx.request_focus(id);
      const ControlResponse resp = icon ? icon_button_show(IconButton{.tooltip = "Add", .icon = 1}, r)
                                        : button_show(KitButton{.label = "Save"}, r);
      clicked = resp.clicked;
      // Asks for Enter after the widget has run, as a later part of the window would. True means
      // that the widget left the key unused.
      later = runtime::consume_enter_key(k.ctx);
    };
    // Runs once without events, so the widget has been drawn with focus requested before the key
    // arrives.
    k.frame(build);
    k.frame({press(Key::Enter)}, build);
    EXPECT_TRUE(clicked) << icon;
    // The loop flag doubles as the expected value: the plain button uses Enter up, so false, and
    // the icon button leaves it, so true.
    EXPECT_EQ(later, icon) << icon;
  }
}

TEST_F(ControlsInput, accent_dots_and_badges_paint_in_the_accent_token) {
  const ThemeTokens t = theme::theme_palette_dark();
  // If the two tokens were equal, the vertex colours could not show which of them was painted.
  ASSERT_NE(t.accent, t.accent_strong);
  const Rect button_area{{20, 20}, {320, 80}};
  const Rect icon_area{{20, 100}, {320, 160}};
  std::size_t accent = 0, strong = 0;
  kit.frame(
      {},
      [&](Region& root) {
        Region b = root.child("dot", button_area);
        button_show(KitButton{.label = "Live", .dot_tone = 1}, b);
        Region i = root.child("badge", icon_area);
        icon_button_show(IconButton{.tooltip = "Updates", .icon = 1, .badge_tone = 1}, i);
      },
      [&](const ImDrawData& data) {
        for (const Rect& r : {button_area, icon_area}) {
          // The accent count goes up by at most one per area, so 2 means both areas contain it.
          // The strong accent is counted by vertex, so a single stray one fails the test.
          accent += vertex_alphas(data, t.accent, r).empty() ? 0 : 1;
          strong += vertex_alphas(data, t.accent_strong, r).size();
        }
      });
  EXPECT_EQ(accent, 2u);  // the dot and the badge
  EXPECT_EQ(strong, 0u);
}

TEST_F(ControlsInput, pointer_click_press_and_release_inside) {
  bool clicked = false;
  const auto build = [&](Region& root) {
    Region r = at(root, "b");
    clicked = button_show(KitButton{.label = "Save"}, r).clicked;
  };
  // The press alone must not report a click; the click belongs to the frame with the release. Each
  // frame overwrites the flag, so a true from an earlier frame cannot linger.
  kit.frame({PointerMovedEvent{{30, 30}}, pointer_press({30, 30})}, build);
  EXPECT_FALSE(clicked);
  kit.frame({pointer_release({30, 30})}, build);
  EXPECT_TRUE(clicked);
  // A press outside and a release inside is no click.
  kit.frame({pointer_press({5, 5})}, build);
  kit.frame({pointer_release({30, 30})}, build);
  EXPECT_FALSE(clicked);
}

TEST_F(ControlsInput, disabled_button_ignores_clicks_and_focus) {
  // Starts as true, so the later false has to come from the widget's response.
  bool clicked = true;
  const auto build = [&](Region& root) {
    Region r = at(root, "b");
    clicked = add_enabled_button(r, false, KitButton{.label = "Save"}).clicked;
  };
  kit.frame({PointerMovedEvent{{30, 30}}, pointer_press({30, 30}), pointer_release({30, 30})}, build);
  EXPECT_FALSE(clicked);
  EXPECT_EQ(kit.ctx.focused_id(), kNoId);
}

TEST_F(ControlsInput, toggle_flips_once_and_uses_up_space) {
  bool value = false;
  ControlResponse resp;
  // Starts as true, so the later false shows that the toggle had already taken Space when the
  // closure asked for it.
  bool later = true;
  KitId id = kNoId;
  float label_w = 0;
  const auto build = [&](Region& root) {
    Region r = at(root, "t");
    id = runtime::kit_id(r.id(), "orvix-toggle");
    label_w = text_width("Loop", 13.0f);
    resp = toggle_switch(KitToggle{.label = "Loop", .checked = &value}, r);
    later = runtime::consume_space_key(kit.ctx);
  };
  // This frame is needed to fill in id, which the focus request below uses.
  kit.frame(build);
  kit.ctx.request_focus(id);
  kit.frame({press(Key::Space)}, build);
  EXPECT_TRUE(value);
  EXPECT_TRUE(resp.changed);
  EXPECT_FALSE(later);
  // Without a key press the value stays as it was and the change is not reported a second time.
  kit.frame(build);
  EXPECT_TRUE(value);
  EXPECT_FALSE(resp.changed);
  EXPECT_GT(label_w, 0.0f);
  // Apart from its label, the toggle takes a fixed 49 points. The label is measured in the same
  // frame, so the sum holds for whatever font is loaded.
  EXPECT_FLOAT_EQ(resp.rect.width(), 43.0f + 6.0f + label_w);
  // Without a visible label the switch is 38 wide whatever the label.
  kit.frame([&](Region& root) {
    Region r = at(root, "t2");
    const ControlResponse t =
        toggle_switch(KitToggle{.label = "A long label", .checked = &value, .show_label = false}, r);
    EXPECT_EQ(t.rect.width(), 38.0f);
    EXPECT_EQ(t.rect.height(), 28.0f);
  });
}

TEST_F(ControlsInput, chip_remove_is_not_a_chip_click) {
  ChipResponse out;
  const auto build = [&](Region& root) {
    Region r = at(root, "c");
    out = chip_show(KitChip{.label = "Drive", .remove_label = "Remove Drive", .removable = true}, r);
  };
  // The chip's width depends on its label, so a first frame is drawn to get the rectangle from
  // which both click points are derived. The chip is then redrawn in the same place, which keeps
  // those points valid.
  kit.frame(build);
  // A point 12 in from the right end falls on the remove part, and the same distance from the left
  // end falls on the label.
  const Vec2 remove{out.response.rect.max.x - 12.0f, out.response.rect.centre().y};
  kit.frame({PointerMovedEvent{remove}, pointer_press(remove), pointer_release(remove)}, build);
  EXPECT_TRUE(out.removed);
  EXPECT_FALSE(out.response.clicked);
  // A click on the label part is a chip click, not a removal.
  const Vec2 body{out.response.rect.min.x + 12.0f, out.response.rect.centre().y};
  kit.frame({PointerMovedEvent{body}, pointer_press(body), pointer_release(body)}, build);
  EXPECT_FALSE(out.removed);
  EXPECT_TRUE(out.response.clicked);
}

TEST_F(ControlsInput, read_only_chip_takes_no_click_or_focus) {
  ChipResponse out;
  const auto build = [&](Region& root) {
    Region r = at(root, "c");
    out = chip_show(KitChip{.label = "Drive", .read_only = true}, r);
  };
  // Move, press and release arrive in one frame, a sequence that would click an interactive chip.
  // The point is 5 across and 10 down from the region's corner.
  kit.frame({PointerMovedEvent{{25, 30}}, pointer_press({25, 30}), pointer_release({25, 30})}, build);
  EXPECT_FALSE(out.response.clicked);
  EXPECT_EQ(kit.ctx.focused_id(), kNoId);
}

// Six widgets give seven records, because a removable chip adds a button record for its remove
// part. A read-only chip is recorded as a plain label.
TEST_F(ControlsInput, accessibility_records_per_widget) {
  kit.accessibility = true;
  bool on = true;
  kit.frame([&](Region& root) {
    Region a = at(root, "a", 0, 0);
    button_show(KitButton{.label = "Save", .selected = true}, a);
    Region b = at(root, "b", 0, 60);
    icon_button_show(IconButton{.tooltip = "Add", .icon = 1}, b);
    Region c = at(root, "c", 0, 120);
    chip_show(KitChip{.label = "Drive", .remove_label = "Remove Drive", .selected = true, .removable = true}, c);
    Region d = at(root, "d", 0, 180);
    chip_show(KitChip{.label = "Info", .read_only = true}, d);
    Region e = at(root, "e", 0, 240);
    toggle_switch(KitToggle{.label = "Loop", .checked = &on}, e);
    Region f = at(root, "f", 0, 300);
    add_enabled_button(f, false, KitButton{.label = "Off"});
  });
  struct Row {
    runtime::A11yRole role;
    const char* label;
    bool enabled;
    // Empty means that the widget reports no selection state at all, as for the icon button, which
    // is not the same as reporting false.
    std::optional<bool> selected;
  } want[] = {
      {runtime::A11yRole::button, "Save", true, true},
      {runtime::A11yRole::button, "Add", true, std::nullopt},
      {runtime::A11yRole::selectable_label, "Drive", true, true},
      {runtime::A11yRole::button, "Remove Drive", true, std::nullopt},
      {runtime::A11yRole::label, "Info", true, std::nullopt},
      {runtime::A11yRole::checkbox, "Loop", true, true},
      {runtime::A11yRole::button, "Off", false, std::nullopt},
  };
  const auto& nodes = kit.ctx.accessibility_nodes();
  // The count has to match exactly, so an extra record fails too. Stopping here also keeps the
  // loop from reading past the end of the table.
  ASSERT_EQ(nodes.size(), std::size(want));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].role, want[i].role) << i;
    EXPECT_EQ(nodes[i].label, want[i].label) << i;
    EXPECT_EQ(nodes[i].enabled, want[i].enabled) << i;
    EXPECT_EQ(nodes[i].selected, want[i].selected) << i;
  }
}

}  // namespace
}  // namespace orvix_kit::testing

#include "orvix-kit/components/tone_pieces.hpp"

namespace orvix_kit::testing {
namespace {

// The radius does not follow the size in a fixed ratio: it grows by 1 between 20 and 38, by 1
// again between 38 and 42, and by 6 up to 80.
TEST(TonePieces, badge_radii) {
  const float sizes[] = {20, 38, 42, 80};
  const float radii[] = {8, 9, 10, 16};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    EXPECT_EQ(components::tone_badge_radius(sizes[i]), radii[i]) << sizes[i];
  }
}

TEST(TonePieces, tone_label_size_and_record) {
  KitFixture kit;
  kit.accessibility = true;
  theme::install_global_theme(theme::theme_palette_dark(), kit.ctx);
  float w = 0;
  kit.frame([&](Region& root) {
    Region r = root.child("t", {{0, 0}, {200, 40}});
    // Measuring the text in the same frame and subtracting it leaves the fixed part of the width,
    // 14, whatever the font.
    const float tw = components::text_width("Ready", 11.0f);
    w = components::tone_label(r, components::ToneLabel{"Ready", 2}).rect.width() - tw;
  });
  EXPECT_FLOAT_EQ(w, 14.0f);
  ASSERT_EQ(kit.ctx.accessibility_nodes().size(), 1u);
  EXPECT_EQ(kit.ctx.accessibility_nodes()[0].role, runtime::A11yRole::label);
  EXPECT_EQ(kit.ctx.accessibility_nodes()[0].label, "Ready");
}

// Vertices a frame with one button of the variant emits (the empty root
// window adds none).
int button_vertices(ButtonVariant variant) {
  // Each call has its own context, so the counts of two variants are independent. The total is
  // copied out in the callback, while the draw data is still there.
  KitFixture k;
  theme::install_global_theme(theme::theme_palette_dark(), k.ctx);
  int vertices = 0;
  k.frame(
      {},
      [&](Region& root) {
        Region cell = root.child("b", {{0, 0}, {150, 36}});
        button_show(KitButton{.label = "Button", .variant = variant}, cell);
      },
      [&](const ImDrawData& d) { vertices = d.TotalVtxCount; });
  return vertices;
}

TEST(ControlShadow, at_most_doubles_a_button_and_feathers_beyond_the_shape) {
  // Secondary stands for a button with a shadow and danger_soft for one without, so comparing them
  // bounds what the shadow adds.
  const int shadowed = button_vertices(ButtonVariant::secondary);
  const int plain = button_vertices(ButtonVariant::danger_soft);
  // With a count of zero the bound below would compare nothing with nothing.
  ASSERT_GT(plain, 0);
  EXPECT_LE(shadowed, 2 * plain);
  // Blur 4, offset (0, 1): solid 2 inside the shape, clear 2 outside it.
  KitFixture k;
  k.frame({}, [&](Region& root) {
    const runtime::KitPainter p = root.painter();
    ImDrawList* list = p.draw_list();
    // The list may already hold vertices, so the measurement starts at this index and covers just
    // the shadow.
    const int before = list->VtxBuffer.Size;
    paint_control_drop_shadow(p, {{10, 10}, {60, 30}}, runtime::CornerRadius::same(6),
                              runtime::Shadow{0, 1, 4, 0, Colour{0, 0, 0, 64}});
    float min_y = 1e9f, max_y = -1e9f, min_x = 1e9f;
    for (int v = before; v < list->VtxBuffer.Size; ++v) {
      const ImVec2 pos = list->VtxBuffer[v].pos;
      min_y = std::min(min_y, pos.y);
      max_y = std::max(max_y, pos.y);
      min_x = std::min(min_x, pos.x);
    }
    // The shape spans 10 to 30 vertically; the offset moves it to 11 to 31, and the 2 points of
    // feathering widen that to 9 to 33. Horizontally there is no offset, so the left edge is 10 -
    // 2 = 8.
    EXPECT_FLOAT_EQ(min_y, 9.0f);
    EXPECT_FLOAT_EQ(max_y, 33.0f);
    EXPECT_FLOAT_EQ(min_x, 8.0f);
    // Pins the cost of the shadow as well as its extent: a finer or coarser mesh changes this
    // count even if the outline stays put.
    EXPECT_EQ(list->VtxBuffer.Size - before, 40);
  });
}

}  // namespace
}  // namespace orvix_kit::testing

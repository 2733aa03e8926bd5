/*
 * Follows theme tokens from their packed appearance word to the styles that widgets read, and back
 * again. A word is decoded into ThemeTokens, installing them gives the context a KitStyle, and
 * lookups return the tokens of the innermost scope, of the global install or, with neither, ones
 * derived from the style. Several tests compare style pointers, because installing equal tokens
 * must keep the same style object. The last test holds repeated installs and lookups to zero
 * allocations.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>

#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "kit_fixture.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace orvix_kit::testing {
namespace {

using primitives::rgb;
using namespace orvix_kit::theme;

// In these words the highest byte picks the accent, the next the mode, the third reduced motion
// and the lowest comfortable density. 0x09070100 thus reads as accent 9, mode 7, reduced and
// compact; both unlisted numbers fall back, to indigo and to dark, even though the system is
// light.
TEST(ThemeTokens, appearance_words) {
  struct Case {
    std::uint32_t word;
    bool system_dark;
    bool dark, reduced, comfortable;
    std::uint32_t accent, accent_strong, accent_tint;
  } cases[] = {
      {0x01010001, true, false, false, true, 0x0b7872, 0x085c58, 0xdee8ec},    // light teal
      {0x09070100, false, true, true, false, 0x4f5df0, 0x94a3ff, 0x1d213b},    // mode 7 dark, preset 9 indigo
      {0x00000001, false, false, false, true, 0x4353ff, 0x3442d4, 0xe2e5f8},   // mode 0, system light
      {0x00000001, true, true, false, true, 0x4f5df0, 0x94a3ff, 0x1d213b},     // mode 0, system dark
      {0x02020001, true, true, false, true, 0xcc4e12, 0xfdba74, 0x00000000},   // orange dark
      {0x03010001, true, false, false, true, 0x2c2f38, 0x282b34, 0x00000000},  // graphite light
  };
  for (const Case& k : cases) {
    const ThemeTokens t = theme_tokens_from_appearance(k.word, k.system_dark);
    // The trace prints the word only, and 0x00000001 appears twice, so the system flag tells those
    // two cases apart.
    SCOPED_TRACE(k.word);
    EXPECT_EQ(t.dark, k.dark);
    EXPECT_EQ(t.reduced_motion, k.reduced);
    EXPECT_EQ(t.comfortable, k.comfortable);
    EXPECT_EQ(t.accent, rgb(k.accent));
    EXPECT_EQ(t.accent_strong, rgb(k.accent_strong));
    // A tint of 0 in the table means that the case leaves the tint unchecked.
    if (k.accent_tint != 0) {
      EXPECT_EQ(t.accent_tint, rgb(k.accent_tint));
    }
    EXPECT_EQ(t.on_accent, rgb(0xffffff));
    // The background depends on the dark flag alone, not on the accent.
    EXPECT_EQ(t.background, rgb(k.dark ? 0x0e0f14 : 0xf8f9fc));
  }
  // A tone number outside the known ones falls back to the muted colour.
  EXPECT_EQ(tone_colour(theme_palette_dark(), 9), theme_palette_dark().muted);
  // This word has a lowest byte of 0, so the tokens are compact and the automatic size resolves to
  // a control height of 24.
  EXPECT_EQ(size_metrics(SizeVariant::automatic, theme_tokens_from_appearance(0x00020000, true)).control_height, 24.0f);
}

TEST(ThemeVisuals, density_and_reduced_motion) {
  KitStyle style = default_style(true);
  // The gamma is set before the tokens are applied, to show that applying them edits the given
  // style and leaves settings alone that tokens do not cover.
  style.visuals.text_options.coverage_gamma = 1.4f;
  apply_tokens_to_visuals(theme_tokens_from_appearance(0x00020100, true), style);
  EXPECT_EQ(style.spacing.item_spacing, (Vec2{6, 4}));
  EXPECT_EQ(style.spacing.interact_height, 24.0f);
  EXPECT_EQ(style.animation_time_s, 0.0f);
  EXPECT_EQ(style.scroll_animation.max_duration_s, 0.0f);
  // Reduced motion makes scrolling instant: no time limit to wait out and an infinite speed.
  EXPECT_TRUE(std::isinf(style.scroll_animation.points_per_second));
  EXPECT_EQ(style.visuals.text_options.coverage_gamma, 1.4f);  // kept from the rewritten style
  // Tokens derived back from a compact style say so.
  EXPECT_FALSE(theme_tokens_from_visuals(style).comfortable);
  EXPECT_TRUE(theme_tokens_from_visuals(style).reduced_motion);
}

class ThemeInstall : public ::testing::Test {
 protected:
  // Every test gets a fresh fixture, so no theme installed by one test reaches the next.
  KitFixture kit;
};

// The style's address shows whether an install rebuilt it. Equal tokens keep the object, while one
// changed colour or one changed flag is enough to replace it.
TEST_F(ThemeInstall, same_tokens_keep_the_style_object_and_any_change_replaces_it) {
  const ThemeTokens t = theme_tokens_from_appearance(0x02020001, true);
  install_global_theme(t, kit.ctx);
  const KitStyle* first = kit.ctx.current_style().get();
  install_global_theme(t, kit.ctx);
  EXPECT_EQ(kit.ctx.current_style().get(), first);
  ThemeTokens changed = t;
  changed.warning = rgb(0x123456);
  install_global_theme(changed, kit.ctx);
  EXPECT_NE(kit.ctx.current_style().get(), first);
  ThemeTokens flag = changed;
  flag.comfortable = false;
  const KitStyle* second = kit.ctx.current_style().get();
  install_global_theme(flag, kit.ctx);
  EXPECT_NE(kit.ctx.current_style().get(), second);
}

// The tokens are built anew in each frame, so the install has to recognise them by value.
// Comparing them with the plain set for the word would miss the overrides and swap the style every
// frame.
TEST_F(ThemeInstall, overridden_set_installed_every_frame_keeps_its_style) {
  const KitStyle* installed = nullptr;
  for (int frame = 0; frame < 3; ++frame) {
    kit.frame([&](Region& root) {
      ThemeTokens t = theme_tokens_from_appearance(0x02020001, kit.ctx);
      t.accent = rgb(0xc2580c);  // the application's own overrides
      t.surface = rgb(0x161410);
      install_global_theme(t, kit.ctx);
      // The install is given only the context, so the root region is handed the new style here.
      root.set_style(kit.ctx.current_style());
      if (frame == 0) installed = kit.ctx.current_style().get();
      EXPECT_EQ(kit.ctx.current_style().get(), installed);
      EXPECT_EQ(current_theme_tokens(root), t);
      EXPECT_EQ(theme_tokens_for(kit.ctx), t);
    });
  }
  // ImGui's own elements were restyled too.
  ImGuiContext* prev = ImGui::GetCurrentContext();
  // GetStyle reads ImGui's current context, so the kit's context is made current for the check and
  // the previous one is put back afterwards.
  ImGui::SetCurrentContext(kit.ctx.imgui());
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_TextSelectedBg]),
            IM_COL32(0xc2, 0x58, 0x0c, 0xff));
  ImGui::SetCurrentContext(prev);
}

// Mode 0 takes its darkness from the window's system theme, read again in each frame; an unknown
// system theme counts as dark. The list has exactly four entries only if each frame builds once,
// so switching the theme must not cause a second pass.
TEST_F(ThemeInstall, mode_zero_follows_the_system_theme) {
  std::vector<bool> seen;
  for (SystemTheme system : {SystemTheme::unknown, SystemTheme::light, SystemTheme::dark, SystemTheme::light}) {
    kit.window.system_theme = system;
    kit.frame([&](Region& root) {
      const ThemeTokens t = apply_appearance_theme(0x00000001, root);
      seen.push_back(t.dark);
      EXPECT_EQ(root.style().visuals.dark, t.dark);
      EXPECT_EQ(current_theme_tokens(root).dark, t.dark);
    });
  }
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
  // The preference holds the theme last resolved, here light, rather than a setting to follow the
  // system.
  EXPECT_EQ(kit.ctx.theme_preference(), ThemePreference::light);
}

TEST_F(ThemeInstall, lookups_without_entry_derive_and_scopes_nest) {
  kit.frame([&](Region& root) {
    // No entry: derived from the style; a compact style is not comfortable.
    KitStyle compact = default_style(true);
    // The interact height alone marks the style as compact: nothing else in the default style is
    // changed.
    compact.spacing.interact_height = 24.0f;
    root.set_style(std::make_shared<const KitStyle>(compact));
    EXPECT_FALSE(current_theme_tokens(root).comfortable);
    EXPECT_EQ(current_theme_tokens(root).background, compact.visuals.panel_fill);

    // From here on a global entry exists, so lookups no longer derive tokens from the style set
    // above.
    const ThemeTokens global = apply_appearance_theme(0x00020001, root);
    ThemeTokens outer = global;
    outer.accent = rgb(0x112233);
    ThemeTokens inner = global;
    inner.accent = rgb(0x445566);
    with_scoped_theme(root, outer, [&](Region& a) {
      EXPECT_EQ(current_theme_tokens(a).accent, outer.accent);
      // The inner scope is opened on a child of the outer one. When it ends, the child must see
      // the outer accent again, and after the outer scope the root must see the global tokens.
      Region deeper = a.child("deeper");
      scoped_theme_from_tokens(deeper, inner, [&](Region& b) {
        EXPECT_EQ(current_theme_tokens(b).accent, inner.accent);
        // The scope's style carries the tokens for widgets that never ask.
        EXPECT_EQ(b.style().visuals.selection_fill, inner.accent);
        return 0;
      });
      EXPECT_EQ(current_theme_tokens(deeper).accent, outer.accent);
      return 0;
    });
    EXPECT_EQ(current_theme_tokens(root), global);
    // theme_tokens_for never looks at scopes.
    EXPECT_EQ(theme_tokens_for(kit.ctx), global);
  });
}

TEST(ThemeRebase, follows_style_changes_and_ignores_tokens_across_dark_flags) {
  const ThemeTokens t = theme_tokens_from_appearance(0x00020001, true);
  KitStyle captured = default_style(true);
  apply_tokens_to_visuals(t, captured);
  // With the same style as base and as current there is no change to carry over, so the tokens
  // come back untouched.
  EXPECT_EQ(theme_tokens_rebase_on_visuals(t, captured, captured), t);

  KitStyle changed = captured;
  // Each edit must reach one token: the selection fill becomes the accent, the panel fill the
  // background, and an animation time of 0 turns on reduced motion.
  changed.visuals.selection_fill = rgb(0x808000);
  changed.visuals.panel_fill = rgb(0x000000);
  changed.animation_time_s = 0.0f;
  const ThemeTokens r = theme_tokens_rebase_on_visuals(t, captured, changed);
  EXPECT_EQ(r.background, rgb(0x000000));
  EXPECT_EQ(r.accent, rgb(0x808000));
  // The tint is not copied from the old tokens but mixed again, from 14% of the new accent over
  // the surface.
  EXPECT_EQ(r.accent_tint, primitives::color_tint_blend(r.surface, r.accent, 0.14f));
  EXPECT_TRUE(r.reduced_motion);
  // Nothing in the style edits concerns the success colour, so it stays as it was in the tokens.
  EXPECT_EQ(r.success, t.success);

  // The captured style is dark and this one light. Colours chosen for dark would not suit it, so
  // the old tokens are dropped and the result comes from the light style alone.
  KitStyle light = default_style(false);
  EXPECT_EQ(theme_tokens_rebase_on_visuals(t, captured, light), theme_tokens_from_visuals(light));
  EXPECT_FALSE(theme_tokens_rebase_on_visuals(t, captured, light).dark);
}

TEST_F(ThemeInstall, unchanged_installs_and_lookups_allocate_nothing) {
  kit.frame([&](Region& root) {
    // The first install may allocate, so it runs before the guarded block; only the repeats inside
    // are held to no allocation.
    const ThemeTokens t = apply_appearance_theme(0x01010001, root);
    const KitStyle* style = kit.ctx.current_style().get();
    ThemeTokens seen;
    EXPECT_REALTIME_SAFE({
      for (int i = 0; i < 1000; ++i) {
        apply_appearance_theme(0x01010001, root);
        seen = current_theme_tokens(root);
        seen = theme_tokens_for(kit.ctx);
      }
    });
    // The same address after 1000 installs shows that none of them replaced the style.
    EXPECT_EQ(kit.ctx.current_style().get(), style);
    EXPECT_EQ(seen, t);
  });
}

}  // namespace
}  // namespace orvix_kit::testing

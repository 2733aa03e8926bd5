/*
 * Checks that a scoped theme applies inside its callback and is undone on return, both for the
 * kit's own tokens and for the Dear ImGui style. Each test installs a global theme, opens scopes
 * within one frame and compares what is current before, inside and after them. The token test
 * nests two scopes; the style test copies colours out of the frame and compares them afterwards.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "kit_fixture.hpp"
#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::testing {
namespace {

using theme::ThemeTokens;

// Every colour of the set replaced by a distinct one.
ThemeTokens every_colour_changed(ThemeTokens t, std::uint8_t seed) {
  // The pointers refer to the by-value parameter, so the caller's tokens stay unchanged. A colour
  // missing from this list would keep its old value, and a scope that failed to carry it could go
  // unnoticed.
  primitives::Colour* colours[] = {&t.background, &t.surface, &t.raised,        &t.text,      &t.muted,
                                   &t.border,     &t.accent,  &t.accent_strong, &t.on_accent, &t.accent_tint,
                                   &t.subtle,     &t.danger,  &t.success,       &t.warning};
  std::uint8_t v = seed;
  for (primitives::Colour* c : colours) {
    *c = primitives::Colour{v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2), 255};
    // Steps of 11 keep the three channel values of neighbouring colours apart: seed 3 gives 3, 4,
    // 5 and then 14, 15, 16. The seeds 3 and 101 differ by 98, not a multiple of 11, so the outer
    // and inner sets share no colour.
    v = static_cast<std::uint8_t>(v + 11);
  }
  return t;
}

TEST(ScopedThemeScope, tokens_come_back_exactly_and_the_innermost_wins) {
  KitFixture kit;
  const ThemeTokens global = theme::theme_palette_dark();
  theme::install_global_theme(global, kit.ctx);
  const ThemeTokens outer = every_colour_changed(global, 3);
  ThemeTokens inner = every_colour_changed(theme::theme_palette_light(), 101);
  // Changes a token that is not a colour too, so the comparison covers more than the palette.
  inner.comfortable = false;
  kit.frame([&](Region& root) {
    EXPECT_EQ(theme::current_theme_tokens(root), global);
    theme::scoped_theme_from_tokens(root, outer, [&](Region& a) {
      EXPECT_EQ(theme::current_theme_tokens(a), outer);
      theme::scoped_theme_from_tokens(a, inner, [&](Region& b) {
        EXPECT_EQ(theme::current_theme_tokens(b), inner);
        // A child region made inside the scope, with no theme of its own, must inherit the
        // innermost tokens.
        Region deeper = b.child("deeper");
        EXPECT_EQ(theme::current_theme_tokens(deeper), inner);
      });
      EXPECT_EQ(theme::current_theme_tokens(a), outer);
    });
    EXPECT_EQ(theme::current_theme_tokens(root), global);
  });
}

TEST(ScopedThemeScope, stock_imgui_widgets_inside_take_the_scope_accent) {
  KitFixture kit;
  const ThemeTokens global = theme::theme_palette_dark();
  theme::install_global_theme(global, kit.ctx);
  ThemeTokens orange = theme::apply_accent_preset(global, 2);
  ImVec4 outside_before, inside, outside_after;
  ImVec4 want_inside;
  kit.frame([&](Region& root) {
    // The live style has to be read while the frame is at this point, since the scope changes it
    // only for the duration of its callback.
    outside_before = ImGui::GetStyle().Colors[ImGuiCol_SliderGrab];
    theme::scoped_theme_from_tokens(root, orange, [&](Region& scope) {
      inside = ImGui::GetStyle().Colors[ImGuiCol_SliderGrab];
      // Projects the scope's style into a separate object to get the expected colour without
      // touching the live style.
      ImGuiStyle projected;
      runtime::project_to_imgui(scope.style(), projected);
      want_inside = projected.Colors[ImGuiCol_SliderGrab];
      // A stock widget drawn here uses the scope's style.
      float v = 0.5f;
      ImGui::SliderFloat("##stock", &v, 0.0f, 1.0f);
    });
    outside_after = ImGui::GetStyle().Colors[ImGuiCol_SliderGrab];
  });
  const auto same = [](ImVec4 a, ImVec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
  EXPECT_TRUE(same(inside, want_inside));
  // Guards the test itself: if the accent preset gave the same colour as the global theme, the
  // other two checks would pass even with no scoping.
  EXPECT_FALSE(same(inside, outside_before));
  EXPECT_TRUE(same(outside_after, outside_before));
}

}  // namespace
}  // namespace orvix_kit::testing

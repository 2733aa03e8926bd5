/*
 * Checks the colour arithmetic of the theme, from parsing a module's colour text to the finished
 * tokens of a light or dark appearance. Results are mostly turned into text by `hex` and compared
 * with literals, so a failure prints a readable colour and alpha is checked along with the
 * channels. The blend, luminance and contrast cases cover the functions by themselves; the later
 * tests look at whole token sets, including where they keep the kit's own values.
 */
#include "rumble-kiln/components/theme/palette.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace rumble_kiln::components::theme;
using orvix_kit::primitives::rgb;

// Writes the channels as two hex digits each and the alpha in decimal, as in `#7f7f7f/255`. The
// longest result has 11 characters plus the terminator, which fits the buffer.
std::string hex(Colour c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x/%u", c.r, c.g, c.b, c.a);
  return buf;
}

// Leading `#` signs are dropped, however many, and six characters must remain. Each pair is read
// as a number of its own: `+f` gives 0x0f, so `+f+f+f` becomes 0x0f0f0f, while `-f` and `f+` fail
// and the whole text falls back.
TEST(Palette, module_colour_texts_parse_or_fall_back_to_teal) {
  struct Case {
    const char* text;
    std::uint32_t rgb;
  } cases[] = {
      {"#2dd4bf", 0x2dd4bf}, {"2dd4bf", 0x2dd4bf},  {"##2dd4bf", 0x2dd4bf}, {"#C2580C", 0xc2580c},
      {"#38bdf8", 0x38bdf8}, {"+f+f+f", 0x0f0f0f},  {"#2dd4b", 0x2dd4bf},   {"#2dd4bf00", 0x2dd4bf},
      {"#2dd4bg", 0x2dd4bf}, {"", 0x2dd4bf},        {"#-f0000", 0x2dd4bf},  {"f+0000", 0x2dd4bf},
      {"#ff0000", 0xff0000}, {" ff0000", 0x2dd4bf},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(parse_hex_colour(c.text)), hex(rgb(c.rgb))) << c.text;
}

TEST(Palette, blends_luminance_and_readable_foregrounds) {
  // The weight belongs to the first colour, and the result is cut rather than rounded: 255 × 0.5 =
  // 127.5 becomes 0x7f. Weights outside 0 to 1 are held to the nearer end, as the cases with 2 and
  // -1 show.
  EXPECT_EQ(hex(blend_colours(rgb(0xffffff), rgb(0x000000), 0.5f)), "#7f7f7f/255");
  EXPECT_EQ(hex(blend_colours(rgb(0x102030), rgb(0xa0b0c0), 1.0f)), "#102030/255");
  EXPECT_EQ(hex(blend_colours(rgb(0x102030), rgb(0xa0b0c0), 0.0f)), "#a0b0c0/255");
  EXPECT_EQ(hex(blend_colours(rgb(0xffffff), rgb(0x000000), 2.0f)), "#ffffff/255");
  EXPECT_EQ(hex(blend_colours(rgb(0xffffff), rgb(0x000000), -1.0f)), "#000000/255");
  EXPECT_FLOAT_EQ(relative_luminance(rgb(0xffffff)), 1.0f);
  EXPECT_FLOAT_EQ(relative_luminance(rgb(0x000000)), 0.0f);
  // Three darkening steps on white; unchanged on the dark surface.
  const Colour on_white = readable_accent_pair(rgb(0x2dd4bf), rgb(0xffffff));
  EXPECT_EQ(hex(on_white), "#1b8275/255");
  EXPECT_NEAR(colour_contrast(on_white, rgb(0xffffff)), 4.67f, 0.01f);
  EXPECT_EQ(hex(readable_accent_pair(rgb(0x2dd4bf), rgb(0x13171e))), "#2dd4bf/255");
  // Black on black moves toward white until it reads.
  EXPECT_GE(colour_contrast(readable_accent_pair(rgb(0x000000), rgb(0x000000)), rgb(0x000000)), 4.5f);
}

TEST(Palette, bypass_dimming_follows_the_palette) {
  const ThemeTokens dark = app_theme_tokens(0x02020001u, true);
  const ThemeTokens light = app_theme_tokens(0x02010001u, true);
  EXPECT_EQ(hex(dark.surface), "#13171e/255");
  EXPECT_EQ(hex(light.surface), "#eceff4/255");
  EXPECT_NEAR(bypass_dim_factor(dark), 0.42f, 1e-6f);
  EXPECT_NEAR(bypass_dim_factor(light), 0.54f, 1e-6f);
  // The kit's dark palette, taken without the application's overrides, has a factor of its own.
  ThemeTokens kit = orvix_kit::theme::theme_palette_dark();
  EXPECT_FLOAT_EQ(bypass_dim_factor(kit), 0.4f);
  // A surface no blend can lift to the reference gives full opacity.
  kit.muted = kit.surface;
  EXPECT_FLOAT_EQ(bypass_dim_factor(kit), 1.0f);
}

TEST(Palette, overrides_apply_per_theme_and_amber_only_for_its_accent) {
  // One row per theme for the amber accent. `on_accent` is white in both, so it has no column.
  struct Case {
    PackedAppearance appearance;
    bool dark;
    std::uint32_t background, surface, raised, border, accent, accent_strong, tint;
  } cases[] = {
      {0x02020001u, true, 0x0c0f14, 0x13171e, 0x1b2029, 0x2c3442, 0xc2580c, 0xfbbf24, 0x2c2116},
      {0x02010001u, false, 0xf5f6f9, 0xeceff4, 0xffffff, 0xd6dce6, 0xc2580c, 0x9a3412, 0xfaeee0},
  };
  for (const Case& c : cases) {
    const ThemeTokens t = app_theme_tokens(c.appearance, true);
    EXPECT_EQ(t.dark, c.dark);
    EXPECT_EQ(hex(t.background), hex(rgb(c.background)));
    EXPECT_EQ(hex(t.surface), hex(rgb(c.surface)));
    EXPECT_EQ(hex(t.raised), hex(rgb(c.raised)));
    EXPECT_EQ(hex(t.border), hex(rgb(c.border)));
    EXPECT_EQ(hex(t.accent), hex(rgb(c.accent)));
    EXPECT_EQ(hex(t.accent_strong), hex(rgb(c.accent_strong)));
    EXPECT_EQ(hex(t.on_accent), "#ffffff/255");
    EXPECT_EQ(hex(t.accent_tint), hex(rgb(c.tint)));
  }
  // Checked outside the table because only the dark theme replaces this token.
  EXPECT_EQ(hex(app_theme_tokens(0x02020001u, true).subtle), "#232935/255");
  // Light keeps the kit's subtle colour; teal keeps the kit's accent.
  const ThemeTokens kit_light = orvix_kit::theme::theme_tokens_from_appearance(0x01010001u, true);
  EXPECT_EQ(app_theme_tokens(0x01010001u, true).subtle, kit_light.subtle);
  EXPECT_EQ(app_theme_tokens(0x01010001u, true).accent, kit_light.accent);
  // The window's background is a separate colour from the `background` token: #0d0e12 against
  // #0c0f14 in the dark theme.
  EXPECT_EQ(hex(window_background_colour(true)), "#0d0e12/255");
  EXPECT_EQ(hex(window_background_colour(false)), "#f1f3f7/255");
}

}  // namespace

#include "rumble-kiln/components/theme/palette.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "orvix-kit/fonts/kit_fonts.hpp"

namespace rumble_kiln::components::theme {

namespace prim = orvix_kit::primitives;
namespace kt = orvix_kit::theme;
namespace rt = orvix_kit::runtime;

using prim::rgb;

namespace {

std::uint8_t accent_byte(PackedAppearance appearance) { return static_cast<std::uint8_t>(appearance >> 24); }

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// Two bytes as an unsigned hexadecimal number; a leading '+' is accepted
// ("+f" is 15), as an ordinary unsigned parse accepts it.
std::optional<std::uint8_t> hex_pair(char hi, char lo) {
  const std::optional<std::uint8_t> l = hex_digit(lo);
  if (!l) return std::nullopt;
  if (hi == '+') return *l;
  const std::optional<std::uint8_t> h = hex_digit(hi);
  if (!h) return std::nullopt;
  return static_cast<std::uint8_t>(*h * 16 + *l);
}

}  // namespace

ThemeTokens app_theme_overrides(ThemeTokens t, PackedAppearance appearance) {
  if (t.dark) {
    t.background = rgb(0x0c0f14);
    t.surface = rgb(0x13171e);
    t.raised = rgb(0x1b2029);
    t.border = rgb(0x2c3442);
    t.subtle = rgb(0x232935);
  } else {
    t.background = rgb(0xf5f6f9);
    t.surface = rgb(0xeceff4);
    t.raised = rgb(0xffffff);
    t.border = rgb(0xd6dce6);
  }
  if (accent_byte(appearance) == kAmberAccent) {
    t.accent = rgb(0xc2580c);
    t.accent_strong = t.dark ? rgb(0xfbbf24) : rgb(0x9a3412);
    t.on_accent = rgb(0xffffff);
    t.accent_tint = t.dark ? rgb(0x2c2116) : rgb(0xfaeee0);
  }
  return t;
}

ThemeTokens app_theme_tokens(PackedAppearance appearance, bool system_dark) {
  return app_theme_overrides(kt::theme_tokens_from_appearance(appearance, system_dark), appearance);
}

ThemeTokens apply_app_theme(PackedAppearance appearance, rt::Region& root) {
  rt::KitContext& ctx = root.ctx();
  orvix_kit::fonts::install_kit_fonts(ctx);
  const ThemeTokens tokens = app_theme_overrides(kt::theme_tokens_from_appearance(appearance, ctx), appearance);
  kt::install_global_theme(tokens, ctx);
  if (root.style_ptr().get() != ctx.current_style().get()) root.set_style(ctx.current_style());
  return tokens;
}

Colour window_background_colour(bool dark) { return dark ? rgb(0x0d0e12) : rgb(0xf1f3f7); }

void paint_window_background(rt::Region& root, bool dark) {
  const rt::Vec2 screen = root.ctx().input().screen_size;
  root.painter().fill_rect(rt::Rect{{0.0f, 0.0f}, screen}, {}, window_background_colour(dark));
}

Colour parse_hex_colour(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return kFallbackModuleColour;
  const auto r = hex_pair(text[0], text[1]);
  const auto g = hex_pair(text[2], text[3]);
  const auto b = hex_pair(text[4], text[5]);
  if (!r || !g || !b) return kFallbackModuleColour;
  return Colour{*r, *g, *b, 255};
}

Colour blend_colours(Colour a, Colour b, float t) {
  const auto channel = [t](std::uint8_t x, std::uint8_t y) {
    const float v = static_cast<float>(x) * t + static_cast<float>(y) * (1.0f - t);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return Colour{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), 255};
}

float relative_luminance(Colour c) { return prim::color_relative_luminance(c); }

float colour_contrast(Colour a, Colour b) { return prim::contrast_ratio(relative_luminance(a), relative_luminance(b)); }

Colour readable_accent_pair(Colour foreground, Colour background) {
  const bool toward_white = relative_luminance(background) <= 0.4f;
  const float k = toward_white ? 255.0f * 0.15f : 0.0f;
  Colour c = foreground;
  while (colour_contrast(c, background) < 4.5f) {
    const auto step = [k](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(v) * 0.85f + k), 0.0f, 255.0f));
    };
    const Colour next{step(c.r), step(c.g), step(c.b), 255};
    if (next == c) break;
    c = next;
  }
  return c;
}

float bypass_dim_factor(const ThemeTokens& tokens) {
  const Colour ref_surface = rgb(0x15171e);
  const float reference = colour_contrast(blend_colours(rgb(0x9ca2b2), ref_surface, 0.4f), ref_surface);
  // Whole steps of 0.02 from 0.4, so the factor never drifts off the grid.
  for (int step = 0; step < 30; ++step) {
    const float g = 0.4f + 0.02f * static_cast<float>(step);
    if (colour_contrast(tokens.surface, blend_colours(tokens.muted, tokens.surface, g)) >= reference) return g;
  }
  return 1.0f;
}

}  // namespace rumble_kiln::components::theme

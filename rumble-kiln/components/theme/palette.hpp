#pragma once
// The application's palette over the kit theme: its own background,
// surface, raised, border and subtle colours, the amber accent, the window
// background, and the colour helpers the views share (module colours stored
// as #rrggbb text, a byte blend, relative luminance and contrast, the
// contrast-safe foreground, the dimming while the rack is bypassed).
//
// Colours are the kit's premultiplied RGBA bytes; every function here reads
// them as the stored bytes of opaque colours, alpha aside. Pure functions,
// except the installs, which run on the GUI thread inside a frame.
#include <string_view>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace rumble_kiln::components::theme {

using orvix_kit::primitives::Colour;
using orvix_kit::theme::PackedAppearance;
using orvix_kit::theme::ThemeTokens;

// The accent byte of the application's amber accent.
inline constexpr std::uint8_t kAmberAccent = 2;
// Where a module colour does not parse.
inline constexpr Colour kFallbackModuleColour = orvix_kit::primitives::rgb(0x2dd4bf);

// The kit's tokens for the appearance with the application's overrides.
ThemeTokens app_theme_tokens(PackedAppearance appearance, bool system_dark);
ThemeTokens app_theme_overrides(ThemeTokens kit_tokens, PackedAppearance appearance);

// Installs the kit fonts and the application tokens as the global theme and
// gives the region the new style. Start-up and every frame call this one
// function; installing unchanged tokens again is cheap and keeps the style.
ThemeTokens apply_app_theme(PackedAppearance appearance, orvix_kit::runtime::Region& root);

// Fills the whole window (no rounding, no stroke): #0d0e12 dark, #f1f3f7 light.
Colour window_background_colour(bool dark);
void paint_window_background(orvix_kit::runtime::Region& root, bool dark);

// "#rrggbb" (any number of leading '#'), else kFallbackModuleColour.
Colour parse_hex_colour(std::string_view text);
// a·t + b·(1 − t) per red, green and blue, clamped and truncated; opaque.
Colour blend_colours(Colour a, Colour b, float t);
// WCAG 2.0 relative luminance of the stored bytes, and the contrast ratio.
float relative_luminance(Colour c);
float colour_contrast(Colour a, Colour b);
// The foreground moved 15 % at a time toward white (dark backgrounds) or
// black until it reaches a contrast of 4.5 or stops changing.
Colour readable_accent_pair(Colour foreground, Colour background);
// The opacity (0.4..1) at which bypassed views are drawn: the least that
// keeps muted text over the surface as legible as the kit's dark reference.
float bypass_dim_factor(const ThemeTokens& tokens);

}  // namespace rumble_kiln::components::theme

#pragma once
// Kit colours: four bytes red, green, blue, alpha in that memory order, with
// red, green and blue premultiplied by alpha. All of the kit's colour
// arithmetic works on these bytes; the painter converts to Dear ImGui's
// straight-alpha ImU32 at each draw call (to_imgui_u32).
//
// Every function here is pure and allocates nothing. Rounding to the nearest
// integer takes halves away from zero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvix_kit::primitives {

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  friend constexpr bool operator==(Colour, Colour) = default;
};

inline constexpr Colour kTransparent{0, 0, 0, 0};
inline constexpr Colour kOpaqueBlack{0, 0, 0, 255};
inline constexpr Colour kOpaqueWhite{255, 255, 255, 255};

// An opaque colour from 0xRRGGBB.
constexpr Colour rgb(std::uint32_t hex) {
  return Colour{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                static_cast<std::uint8_t>(hex), 255};
}

// A premultiplied colour from unpremultiplied bytes: each of red, green and
// blue multiplied by alpha/255 and rounded (alpha 255 keeps them, alpha 0 gives
// the transparent colour).
Colour premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Unpremultiplied bytes of a colour, each byte·255/alpha rounded and clamped.
Colour unpremultiply(Colour c);

// Dear ImGui's straight-alpha colour (IM_COL32 layout) for a kit colour.
std::uint32_t to_imgui_u32(Colour c);

// "rrggbb" or "rrggbbaa", with or without a leading '#'; stored bytes as given.
std::optional<Colour> colour_from_hex(std::string_view text);
// "#rrggbbaa" of the stored bytes.
std::string colour_to_hex(Colour c);

// Blend from a (t = 0) to b (t = 1); t is clamped to [0, 1]. A translucent
// result has its red, green and blue scaled by its alpha once more (the
// conversion from unpremultiplied bytes), as the kit's look is tuned to.
Colour colour_lerp(Colour a, Colour b, float t);

// base·(1 − t) + tint·t per red, green and blue, rounded and clamped; always
// opaque. t is not clamped.
Colour color_tint_blend(Colour base, Colour tint, float t);

// The sRGB relative luminance of the stored bytes, 0..1; alpha is ignored.
float color_relative_luminance(Colour c);

// The WCAG contrast ratio of two luminances.
float contrast_ratio(float la, float lb);

// The text colour stepped 15 % at a time towards black (background
// luminance above 0.4) or white until the contrast ratio reaches 4.5, at most
// 32 steps; a step that changes nothing ends the search.
Colour ensure_text_contrast(Colour text, Colour background);

// Premultiplied source-over: each channel b·(255 − alpha of a)/255 rounded,
// plus a, saturating at 255.
Colour colour_over(Colour a, Colour b);

// Every stored byte scaled by f (0..1), rounded: the colour at that opacity.
Colour colour_scaled(Colour c, float f);

}  // namespace orvix_kit::primitives

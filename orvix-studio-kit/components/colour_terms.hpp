#pragma once
// The colour terms the audio widgets are tuned with, on the kit's
// premultiplied colours: fade is the kit's linear multiply, scale its byte
// scaling, blends use the kit's colour_lerp. mix stays here: it blends the
// stored bytes alpha included, where the kit's blends re-premultiply
// (colour_lerp) or force opacity (color_tint_blend).
//
// fade gives exactly the bytes of the kit's colour_linear_scaled, read from
// tables instead of two powers per channel: the screens fade every vertex of
// their glowing lines, and the powers alone took most of a card's painting.
#include "orvix-kit/components/button.hpp"
#include "orvix-kit/primitives/colour.hpp"

namespace orvix_studio_kit::components {

using orvix_kit::primitives::Colour;

// The colour at opacity f: converted to linear light, all four channels
// multiplied by f, converted back.
Colour fade(Colour c, float f);

// scale(c, f): the four stored bytes × f, rounded and clamped.
inline Colour scale(Colour c, float f) { return orvix_kit::primitives::colour_scaled(c, f); }

// a × (1 − t) + b × t per stored byte, rounded and clamped.
Colour mix(Colour a, Colour b, float t);

}  // namespace orvix_studio_kit::components

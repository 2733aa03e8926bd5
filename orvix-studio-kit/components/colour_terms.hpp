#pragma once
// The colour terms the audio widgets are tuned with, on the kit's
// premultiplied colours. scale is the kit's colour_scaled and blends use the
// kit's colour_lerp; fade and mix are kept here until the kit offers them.
#include "orvix-kit/primitives/colour.hpp"

namespace orvix_studio_kit::components {

using orvix_kit::primitives::Colour;

// The colour at opacity f: in linear premultiplied RGBA all four channels
// are multiplied by f. The unmultiplied channels keep their values, so this
// is the colour's own channels at alpha × f (f clamped to 0..1).
Colour fade(Colour c, float f);

// scale(c, f): the four stored bytes × f, rounded and clamped.
inline Colour scale(Colour c, float f) { return orvix_kit::primitives::colour_scaled(c, f); }

// a × (1 − t) + b × t per stored byte, rounded and clamped.
Colour mix(Colour a, Colour b, float t);

}  // namespace orvix_studio_kit::components

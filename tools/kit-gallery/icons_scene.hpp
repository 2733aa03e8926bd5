#pragma once
// The icons contact sheet: every glyph at 16, 20 and 32 points, labelled with
// its id, on the dark palette's background and on the light one, each in its
// palette's text colour.
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace kit_gallery {

// The size of the sheet in points.
orvix_kit::runtime::Vec2 icons_scene_size();

// Paints the sheet into the root region (its top left at the origin).
void icons_scene(orvix_kit::runtime::Region& root);

}  // namespace kit_gallery

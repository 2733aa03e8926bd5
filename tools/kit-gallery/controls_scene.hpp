#pragma once
// The controls sheet: every kit control in its states (rest, hover, pressed,
// focused, selected, disabled) on the dark and light palettes in both
// densities, and below them an open select, the rows, cards, empty state,
// progress bars and a split pane.
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace kit_gallery {

// The size of the sheet in points. The first call also runs the scripted
// checks of the controls on headless contexts of their own and prints one
// line per check (the gallery calls it once, before its frames).
orvix_kit::runtime::Vec2 controls_scene_size();

// Paints the sheet into the root region (its top left at the origin).
void controls_scene(orvix_kit::runtime::Region& root);

}  // namespace kit_gallery

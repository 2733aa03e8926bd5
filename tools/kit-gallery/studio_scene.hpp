#pragma once
// The audio widget kit's sheet: the signal-chain strip (running, empty and
// narrow), rack-card sections with dividers and the active-count badge,
// module tiles, tuner buttons, stomp switches, icon buttons, meters and
// readout tiles, knobs and a small glowing screen, each in its states, on
// the dark palette and on the light one, in the interface language.
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace kit_gallery {

orvix_kit::runtime::Vec2 studio_scene_size();
void studio_scene(orvix_kit::runtime::Region& root);

}  // namespace kit_gallery

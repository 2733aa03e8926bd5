#pragma once
// The update dialog in each of its ten states, side by side: the panel's
// header (icon, title, version, and the state's name for the reviewer), the
// body and the footer as the dialog draws them.
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace kit_gallery {

orvix_kit::runtime::Vec2 update_dialog_scene_size();
void update_dialog_scene(orvix_kit::runtime::Region& root);

}  // namespace kit_gallery

#pragma once
// The click response the audio widgets need, until the kit's own button
// responses arrive: the key is one Dear ImGui item under the kit id.
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/id.hpp"

namespace orvix_studio_kit::components {

struct KeyResponse {
  orvix_kit::runtime::Rect rect;
  bool clicked = false;
  bool hovered = false;
  bool held = false;
  bool focused = false;
};

// A clickable item at rect; with enabled false it neither hovers nor clicks.
KeyResponse key_interact(orvix_kit::runtime::KitId id, orvix_kit::runtime::Rect rect, bool enabled);

}  // namespace orvix_studio_kit::components

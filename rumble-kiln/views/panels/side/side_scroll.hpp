#pragma once
// A vertical scroll area for the side panel's rails: the content is drawn
// shifted by the offset kept under the id and clipped to the view; the
// wheel scrolls it while the pointer is over the view.
#include <functional>

#include "orvix-kit/runtime/region.hpp"

namespace rumble_kiln::views::panels::side {

// content draws from its region's top and returns its height.
void vertical_scroll(orvix_kit::runtime::Region& parent, orvix_kit::runtime::KitId id, orvix_kit::runtime::Rect view,
                     const std::function<float(orvix_kit::runtime::Region&)>& content);

}  // namespace rumble_kiln::views::panels::side

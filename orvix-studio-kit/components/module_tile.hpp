#pragma once
// The module tile: an icon in the module's accent and its name on one row,
// as the modules rail lists them. A disabled tile is shown faded and takes
// no clicks; its tooltip still shows.
#include <optional>
#include <string_view>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace orvix_studio_kit::components {

// At the region's top left, as wide as the region (at least 120) and 26 high.
orvix_kit::components::ControlResponse module_tile(orvix_kit::runtime::Region& region, orvix_kit::icons::IconId icon,
                                                   orvix_kit::primitives::Colour accent, std::string_view name,
                                                   bool enabled, std::optional<std::string_view> tooltip);

}  // namespace orvix_studio_kit::components

#pragma once
// The main window's status bar. Its own object file, so the views and the
// plug-in editor link it without the App's frame cycle.
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::application {

// The kit's status bar "rumble-kiln-statusbar" along the region's bottom
// edge: the status text, and the status detail as its readout. Returns the
// bar's rectangle.
orvix_kit::runtime::Rect draw_status_bar(orvix_kit::runtime::Region& region, const ShellViewModel& vm);

}  // namespace rumble_kiln::application

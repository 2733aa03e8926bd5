#pragma once
// rk-gallery scenes of the rack toolbar and the tuner panel.
#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rk_gallery {

using rumble_kiln::views::shell::shell_test::ShellHarness;

// The toolbar standalone, bypassed, with every module loaded and embedded
// at a narrow width, and the tuner panel for each kind of reading, on the
// dark theme or the light one.
void toolbar_sheet_setup(ShellHarness& h, bool light);
void toolbar_sheet(orvix_kit::runtime::Region& root);
// One toolbar with its Add FX popover open.
void toolbar_popover_setup(ShellHarness& h);
void toolbar_popover(orvix_kit::runtime::Region& root);

}  // namespace rk_gallery

#pragma once
// rk-gallery scenes of the settings dialog.
#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rk_gallery {

// The settings dialog over the main window: the standalone form with two
// devices and the running session's chip, or the plug-in editor's form
// with the host holding the language.
void settings_setup(rumble_kiln::views::shell::shell_test::ShellHarness& h, bool embedded);
// The standalone form with the input select's list open.
void settings_select_setup(rumble_kiln::views::shell::shell_test::ShellHarness& h);

}  // namespace rk_gallery

#pragma once
// rk-gallery scenes of the module screens and the side panel.
#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rk_gallery {

using rumble_kiln::views::shell::shell_test::ShellHarness;

// Every module's screen as a card (narrow and wide, lit and unlit) and as a
// modules-rail tile screen, on the dark theme or the light one.
void screens_sheet_setup(ShellHarness& h);
void screens_sheet(orvix_kit::runtime::Region& root);
// The main window with the side panel on Voices (a user voice, the Funk
// chip) or on Modules.
void side_voices_setup(ShellHarness& h, bool light);
// 32 factory voices in a short window: the rails' scroll bars.
void side_voices_long_setup(ShellHarness& h);
void side_modules_setup(ShellHarness& h, bool light);

}  // namespace rk_gallery

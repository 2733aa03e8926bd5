#pragma once
// rk-gallery scenes of the deck: a sheet of decks at the widths where Save
// and Peak Guard change form, in their states (slot A and B, unsaved
// changes, the riff playing, a note on the tuner, embedded, no voices), and
// the main window with the Peak Guard popover open.
#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rk_gallery {

using rumble_kiln::views::shell::shell_test::ShellHarness;

void deck_sheet_setup(ShellHarness& h);
void deck_sheet(orvix_kit::runtime::Region& root);
// The shell at 1180 x 760 with the Peak Guard popover opened by a click (in
// true peak mode when true_peak is set).
void deck_peak_guard_setup(ShellHarness& h, bool true_peak);

}  // namespace rk_gallery

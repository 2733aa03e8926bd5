#pragma once
// rk-gallery scenes of the rack page: the main window with the default
// rack, and sheets of module cards (expanded, collapsed, bypassed).
#include <cstddef>

#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rk_gallery {

using rumble_kiln::views::shell::shell_test::ShellHarness;

void rack_page_setup(ShellHarness& h);
// Four modules a sheet, from the module of that catalogue index on: each
// card expanded, collapsed and bypassed side by side.
void rack_cards_setup(ShellHarness& h);
void rack_cards_sheet(orvix_kit::runtime::Region& root, std::size_t first_module);

}  // namespace rk_gallery

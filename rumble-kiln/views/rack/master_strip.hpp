#pragma once
// The master level strip: the "Level" fader over -24 to +12 dB, the OUT and
// IN meter bars and the gain-reduction and peak tiles. A drag on the fader
// queues BeginEdit and SetMasterLevel at once, SetMasterLevel on every later
// change and EndEdit when released.
//
// GUI thread, inside a frame; the texts are pure.
#include <string>

#include "orvix-kit/runtime/region.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::rack {

using orvix_kit::runtime::Region;
using orvix_studio_kit::i18n::Catalog;

// The fader's readout: one decimal, a plus sign above 0.0005, " dB".
std::string master_level_text(const Catalog& catalog, float level_db);
// max(gain reduction, 0) with one decimal and " dB".
std::string gain_reduction_text(const Catalog& catalog, float gain_reduction_db);
// "—" at or below -59 dB, else the peak with one decimal and dBTP (true
// peak) or dBFS.
std::string peak_text(const Catalog& catalog, float peak_db, bool true_peak);

// The strip from the region's top left across its width; returns its height.
float draw_master_level_strip(Region& region, const application::ShellViewModel& vm, application::UiState& ui,
                              application::ActionQueue& actions);

}  // namespace rumble_kiln::views::rack

#pragma once
// The rack toolbar at the top of the rack page, left to right: Bypass
// (standalone only), Add FX with its popover of the modules not in the chain
// (or a disabled "All 16 loaded" mark when every module is in), Reset,
// expand or collapse all module drawers, and at the right end the count of
// active modules. It queues actions; the only state it changes itself is
// the card-expanded value of every module (expand or collapse all) and the
// popover's open flag in kit memory ("rumble-kiln-add-fx-open").
//
// GUI thread, inside a frame.
#include <optional>

#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/views/rack/rack_page.hpp"

namespace rumble_kiln::views::rack {

using application::ActionQueue;
using application::ShellViewModel;
using application::UiState;
using orvix_kit::runtime::Region;

// The icon of a module's tile in the Add FX popover.
orvix_kit::icons::IconId module_tile_icon(engine::domain::catalogue::ModuleKind kind);

// Whether expand/collapse all reads "Collapse": some module of the chain is
// expanded (its card-expanded value says so, or it has none and the module
// is enabled).
bool any_chain_module_expanded(const engine::domain::rack::RackState& rack, const UiState& ui);

// One row across the region's width, rack_toolbar_height (rack_page.hpp)
// high, at its top; returns the height used.
float draw_rack_toolbar(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);

}  // namespace rumble_kiln::views::rack

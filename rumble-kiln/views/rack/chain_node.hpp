#pragma once
// The record the signal-chain strip shows for one chain entry: the module's
// translated name and description, its colour, enabled flag and whether it
// is the selected module. Pure.
#include "orvix-studio-kit/components/signal_chain/widget.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace rumble_kiln::views::rack {

orvix_studio_kit::components::SignalChainNode build_signal_chain_node(engine::domain::catalogue::ModuleKind module,
                                                                      const engine::domain::rack::RackState& rack,
                                                                      engine::domain::catalogue::ModuleKind selected,
                                                                      const orvix_studio_kit::i18n::Catalog& catalog);

}  // namespace rumble_kiln::views::rack

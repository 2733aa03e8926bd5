#pragma once
// Racks for the toolbar's tests and gallery scenes.
#include <array>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace rumble_kiln::views::rack::toolbar_test {

// The default rack with all 16 modules in the chain, in catalogue order.
inline engine::domain::rack::RackState rack_with_every_module() {
  engine::domain::rack::RackState rack = engine::domain::rack::default_rack_state();
  std::array<engine::domain::catalogue::ModuleKind, 16> all{};
  for (std::uint8_t k = 0; k < 16; ++k) all[k] = static_cast<engine::domain::catalogue::ModuleKind>(k);
  rack.chain = engine::domain::rack::rack_chain_from_kinds(all);
  return rack;
}

}  // namespace rumble_kiln::views::rack::toolbar_test

#pragma once
// Whether sound moves through the rack, for the views' signal-flow motion
// (the chain strip's pulse dots, the stomp LEDs, the module screens): they
// move while the meters read above their floor and rest on a silent input,
// so that a window with audio running and nothing played draws no frames.
#include "rumble-kiln-engine/service/chain/chain_meters.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::shell {

inline bool signal_sounding(const application::ShellViewModel& vm) {
  constexpr float kFloor = engine::service::chain::kMeterFloorDb;
  return vm.audio_running && (vm.meters.input_db > kFloor || vm.meters.output_db > kFloor);
}

}  // namespace rumble_kiln::views::shell

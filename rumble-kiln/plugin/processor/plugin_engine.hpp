#pragma once
// What the engine lock guards: the chain (which fades over a module switched
// on or off and cross-fades to a new voice), the rack it was last
// applied from, the rate it was built for and the guard-mode latch.
#include <cstdint>
#include <utility>

#include "rumble-kiln/plugin/processor/engine_chain.hpp"
#include "rumble-kiln/plugin/processor/controls.hpp"
#include "rumble-kiln/plugin/processor/engine_lock.hpp"

namespace rumble_kiln::plugin {

inline constexpr std::uint8_t kLatchNone = 2;

struct PluginEngine {
  // A chain built for `sample_rate` from `rack`, latch none.
  PluginEngine(std::uint32_t sample_rate, const RackState& rack);

  RackState rack;
  SwitchingChain chain;
  std::uint32_t sample_rate;
  std::uint8_t guard_latch = kLatchNone;  // 0 live, 1 true peak, 2 none

  // The rack as the chain runs it: the latch, when set, replaces its guard
  // mode.
  RackState effective_rack() const;
  bool effective_true_peak() const;
  // Calls apply(const RackState&) with the effective rack, without copying
  // the rack: the latch stands in the rack's guard mode during the call.
  template <class Apply>
  void with_effective_rack(Apply&& apply) {
    if (guard_latch == kLatchNone) {
      apply(std::as_const(rack));
      return;
    }
    const auto mode = rack.guard.mode;
    rack.guard.mode = static_cast<engine::domain::parameter::GuardMode>(guard_latch);
    apply(std::as_const(rack));
    rack.guard.mode = mode;
  }
};

}  // namespace rumble_kiln::plugin

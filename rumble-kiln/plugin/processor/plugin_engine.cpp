/*
 * Builds the chain from the starting rack and answers which guard mode is in force, a set latch
 * going before the rack's own mode.
 */
#include "rumble-kiln/plugin/processor/plugin_engine.hpp"

namespace rumble_kiln::plugin {

PluginEngine::PluginEngine(std::uint32_t rate, const RackState& initial)
    : rack(initial), chain(rate, initial), sample_rate(rate) {}

RackState PluginEngine::effective_rack() const {
  RackState copy = rack;
  if (guard_latch != kLatchNone) copy.guard.mode = static_cast<engine::domain::parameter::GuardMode>(guard_latch);
  return copy;
}

bool PluginEngine::effective_true_peak() const {
  // Latch 1 gives true and latch 0 false, whatever the rack says.
  if (guard_latch != kLatchNone) return guard_latch == 1;
  return rack.guard.mode == engine::domain::parameter::GuardMode::kTruePeak;
}

}  // namespace rumble_kiln::plugin

/*
 * Derives the chain's latency from a flag that apply sets from the rack's guard mode, so a rack
 * must be applied before latency is asked; processing leaves the buffers untouched.
 */
#include "rumble-kiln/plugin/processor/chain_seam.hpp"

#include <algorithm>

namespace rumble_kiln::plugin {

PreparedChain prepared_chain_new(std::uint32_t sample_rate, const RackState& rack) {
  PreparedChain chain;
  // Rates below 8000 are raised, so 0 becomes 8000.
  chain.sample_rate = std::max<std::uint32_t>(sample_rate, 8000);
  prepared_chain_apply(chain, rack);
  prepared_chain_reset(chain);
  return chain;
}

void prepared_chain_apply(PreparedChain& chain, const RackState& rack) {
  chain.true_peak = rack.guard.mode == engine::domain::parameter::GuardMode::kTruePeak;
}

void prepared_chain_reset(PreparedChain& chain) { chain.meters = ChainMeters{}; }

void prepared_chain_process(PreparedChain&, float*, float*, std::size_t) {}

std::uint32_t prepared_chain_latency(const PreparedChain& chain) { return chain.true_peak ? kTruePeakLookahead : 0; }

ChainMeters prepared_chain_meters(const PreparedChain& chain) { return chain.meters; }

}  // namespace rumble_kiln::plugin

/*
 * Brings the engine's rack type, meter reading and chain functions into the plug-in's namespace
 * through using-declarations, so both sides share the same entities and nothing is converted
 * between them.
 */
#pragma once
// The engine's prepared chain under the names the plug-in uses.
#include <cstdint>

#include "fx-core/output/output_stage.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_seam.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln-engine/service/chain/switching_chain.hpp"

namespace rumble_kiln::plugin {

using engine::domain::parameter::RackState;
using engine::service::chain::ChainMeterReading;
using engine::service::chain::prepared_chain_apply;
using engine::service::chain::prepared_chain_latency;
using engine::service::chain::prepared_chain_meters;
using engine::service::chain::prepared_chain_new;
using engine::service::chain::prepared_chain_process;
using engine::service::chain::prepared_chain_reset;
using engine::service::chain::PreparedChain;
using engine::service::chain::SwitchingChain;

// The output stage's lookahead in frames, narrowed to the 32 bits in which ControlStore keeps its
// latency and lookahead.
inline constexpr std::uint32_t kTruePeakLookahead = static_cast<std::uint32_t>(fx_core::output::kOutputLookaheadFrames);

}  // namespace rumble_kiln::plugin

#pragma once
// The engine's prepared chain as the plug-in drives it: build for a rate,
// apply a rack, reset, process in place, latency and meters.
//
// TEMPORARY: until the engine's prepared chain is available this passes
// audio through unchanged (both channels), reports the true-peak look-ahead
// as its only latency and keeps reset meters. Apply, reset, process and the
// readers never allocate.
#include <cstddef>
#include <cstdint>

#include "rumble-kiln-engine/domain/parameter/rack_seam.hpp"

namespace rumble_kiln::plugin {

using engine::domain::parameter::RackState;

inline constexpr std::uint32_t kTruePeakLookahead = 384;

struct ChainMeters {
  float octave[2] = {0.0f, 0.0f};
  float envelope[2] = {0.0f, 0.0f};
  float input_db = -60.0f;
  float output_db = -60.0f;
  float ceiling_db = -60.0f;
  float gain_reduction_db = 0.0f;
  bool clip = false;
};

struct PreparedChain {
  std::uint32_t sample_rate = 48000;
  bool true_peak = false;
  ChainMeters meters;
};

PreparedChain prepared_chain_new(std::uint32_t sample_rate, const RackState& rack);
void prepared_chain_apply(PreparedChain& chain, const RackState& rack);
void prepared_chain_reset(PreparedChain& chain);
void prepared_chain_process(PreparedChain& chain, float* left, float* right, std::size_t frames);
// The chain's processing latency plus the look-ahead in true-peak mode.
std::uint32_t prepared_chain_latency(const PreparedChain& chain);
ChainMeters prepared_chain_meters(const PreparedChain& chain);

}  // namespace rumble_kiln::plugin

#pragma once
// A prepared chain that switches sounds without a click.
//
// A module switched on or off within the same chain order fades inside the
// chain (PreparedChain::set_enable_fade_frames). A rack that changes the
// sound as a whole (a new chain order, the limiter or the guard's mode, or
// the controls of two or more modules at once: a new voice) is cross-faded:
// a second chain, cleared and given the new rack, runs beside the old one
// for the fade on an input that rises from silence, the old one's output
// falling to nothing, and then plays on alone. Both chains write one meters
// record, so readers keep the one they took.
//
// Building allocates; apply, process and the readings are real-time safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"

namespace engine::service::chain {

enum class RackChange {
  kControls,  // the master section or one module's controls: left to smoothing
  kToggles,   // enabled flags within the same order, at most one module's controls
  kSound,     // anything else: cross-faded between two chains
};

RackChange rack_change(const RackState& from, const RackState& to);

// Frames of the cross-fade between two chains: 20 ms.
std::size_t sound_fade_frames(std::uint32_t sample_rate);

class SwitchingChain {
 public:
  SwitchingChain(std::uint32_t sample_rate, const RackState& rack, const ModuleBuilder& builder = {});

  // Follows a rack. One that comes while a cross-fade runs goes to the chain
  // fading in at once, never waits. Real-time safe.
  void apply(const RackState& rack);
  // As apply, with PreparedChain::apply_changed for a rack that does not
  // cross-fade.
  void apply_changed(const RackState& rack);
  // As apply, passing PreparedChain::apply_moved's hints on to the chain
  // that plays (a host's automation, which moves controls and enabled flags
  // only, never asks for a cross-fade).
  void apply_moved(const RackState& rack, std::uint32_t moved_modules, bool enabled_moved);
  // Processes min(left.size(), right.size()) frames in place. Real-time safe.
  void process(std::span<float> left, std::span<float> right);
  void set_bypass(bool bypass);
  // Clears both chains and ends any fade. Real-time safe.
  void reset();

  // The chain that plays (the new one while a cross-fade runs).
  const PreparedChain& current() const { return *chains_[current_]; }
  PreparedChain& current() { return *chains_[current_]; }
  bool cross_fading() const { return fade_at_ < fade_gain_.size(); }
  bool stereo() const;
  const std::shared_ptr<ChainMeters>& meters() const { return current().meters(); }

 private:
  void start_cross_fade(const RackState& rack);
  void follow(const RackState& rack, bool changed_only);

  std::unique_ptr<PreparedChain> chains_[2];
  std::size_t current_ = 0;
  RackState applied_;
  std::vector<float> fade_gain_;  // rising raised cosine
  std::size_t fade_at_ = 0;       // == fade_gain_.size(): no cross-fade
  std::vector<float> new_left_;
  std::vector<float> new_right_;
};

// The chain's named entry points, for the chain that plays.
inline void prepared_chain_apply(SwitchingChain& chain, const RackState& rack) { chain.apply(rack); }
inline void prepared_chain_apply_changed(SwitchingChain& chain, const RackState& rack) { chain.apply_changed(rack); }
inline void prepared_chain_reset(SwitchingChain& chain) { chain.reset(); }
inline void prepared_chain_process(SwitchingChain& chain, std::span<float> left, std::span<float> right) {
  chain.process(left, right);
}
inline std::uint32_t prepared_chain_latency(const SwitchingChain& chain) {
  return prepared_chain_latency(chain.current());
}
inline ChainMeterReading prepared_chain_meters(const SwitchingChain& chain) { return chain.meters()->load(); }

}  // namespace engine::service::chain

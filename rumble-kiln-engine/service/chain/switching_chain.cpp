#include "rumble-kiln-engine/service/chain/switching_chain.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::service::chain {

namespace {

// A new chain order, limiter or guard mode: the rack sounds anew.
bool layout_changed(const RackState& from, const RackState& to) {
  return std::memcmp(&from.chain, &to.chain, sizeof(from.chain)) != 0 || from.limiter != to.limiter ||
         from.guard.mode != to.guard.mode;
}

}  // namespace

RackChange rack_change(const RackState& from, const RackState& to) {
  if (layout_changed(from, to)) return RackChange::kSound;
  std::size_t moved = 0;
  bool toggled = false;
  for (std::size_t k = 0; k < from.modules.size(); ++k) {
    toggled |= from.modules[k].enabled != to.modules[k].enabled;
    if (std::memcmp(from.modules[k].values.data(), to.modules[k].values.data(), sizeof(from.modules[k].values)) != 0)
      ++moved;
  }
  if (moved >= 2) return RackChange::kSound;
  return toggled ? RackChange::kToggles : RackChange::kControls;
}

std::size_t sound_fade_frames(std::uint32_t sample_rate) {
  return std::clamp<std::size_t>(sample_rate / 50, 16, 4 * kChainChunkFrames);
}

SwitchingChain::SwitchingChain(std::uint32_t sample_rate, const RackState& rack, const ModuleBuilder& builder)
    : applied_(rack),
      fade_gain_(sound_fade_frames(sample_rate)),
      fade_at_(fade_gain_.size()),
      new_left_(kChainChunkFrames),
      new_right_(kChainChunkFrames) {
  for (auto& chain : chains_) {
    chain = std::make_unique<PreparedChain>(sample_rate, rack, builder);
    chain->set_enable_fade_frames(enable_fade_frames(sample_rate));
  }
  chains_[1]->take_meters_from(*chains_[0]);
  fill_rising_fade(fade_gain_);
}

bool SwitchingChain::stereo() const {
  return current().stereo() || (cross_fading() && chains_[1 - current_]->stereo());
}

void SwitchingChain::set_bypass(bool bypass) {
  chains_[0]->set_bypass(bypass);
  chains_[1]->set_bypass(bypass);
}

void SwitchingChain::reset() {
  chains_[0]->reset();
  chains_[1]->reset();
  fade_at_ = fade_gain_.size();
}

void SwitchingChain::apply(const RackState& rack) { follow(rack, false); }

void SwitchingChain::apply_changed(const RackState& rack) { follow(rack, true); }

// A rack that comes while a cross-fade runs goes to the chain fading in at
// once (as a control move or a toggle would), so that the chain's latency
// is always the latest rack's.
void SwitchingChain::follow(const RackState& rack, bool changed_only) {
  if (!cross_fading() && rack_change(applied_, rack) == RackChange::kSound) {
    start_cross_fade(rack);
  } else if (changed_only) {
    current().apply_changed(rack);
  } else {
    current().apply(rack);
  }
  applied_ = rack;
}

// A host's automation moves the controls of many modules at once, block
// after block; they glide with their smoothing as any control move does.
// Taking that for a new voice would start a cross-fade (a cleared chain
// beside the old one) on every sweep.
void SwitchingChain::apply_moved(const RackState& rack, std::uint32_t moved_modules, bool enabled_moved) {
  if (!cross_fading() && layout_changed(applied_, rack)) {
    start_cross_fade(rack);
    applied_ = rack;
    return;
  }
  current().apply_moved(rack, moved_modules, enabled_moved);
  applied_ = rack;
}

void SwitchingChain::start_cross_fade(const RackState& rack) {
  PreparedChain& next = *chains_[1 - current_];
  next.apply(rack);
  next.reset();
  next.take_meters_from(current());
  current_ = 1 - current_;
  fade_at_ = 0;
}

// The new chain (current) gets the input times the rising gain; the old one
// the whole input, its output times the falling gain, so that its tails end
// at nothing when it stops.
void SwitchingChain::process(std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  std::size_t at = 0;
  while (at < n && cross_fading()) {
    const std::size_t c = std::min({kChainChunkFrames, n - at, fade_gain_.size() - fade_at_});
    const std::span<float> l = left.subspan(at, c);
    const std::span<float> r = right.subspan(at, c);
    const std::span<float> nl = std::span(new_left_).first(c);
    const std::span<float> nr = std::span(new_right_).first(c);
    for (std::size_t i = 0; i < c; ++i) {
      const float g = fade_gain_[fade_at_ + i];
      nl[i] = l[i] * g;
      nr[i] = r[i] * g;
    }
    chains_[1 - current_]->process(l, r);
    current().process(nl, nr);  // last, so that the meters show the new sound
    for (std::size_t i = 0; i < c; ++i) {
      const float g = fade_gain_[fade_at_ + i];
      l[i] = l[i] * (1.0f - g) + nl[i];
      r[i] = r[i] * (1.0f - g) + nr[i];
    }
    fade_at_ += c;
    at += c;
  }
  if (at < n) current().process(left.subspan(at, n - at), right.subspan(at, n - at));
}

}  // namespace engine::service::chain

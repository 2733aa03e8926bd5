#pragma once
// Offline rendering of a rack over a finished input signal, without an audio
// device. The chain's latency is removed, so output frame i belongs to input
// frame i. Allocates freely; not for the audio thread.
#include <cstdint>
#include <span>
#include <vector>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace engine::service::render {

struct StereoBuffers {
  std::vector<float> left;
  std::vector<float> right;
};

// Runs `input` (mono, fed to both channels) through a chain built for the
// rack at max(sample_rate, 8000) Hz; both outputs are as long as the input.
StereoBuffers render_offline(const domain::rack::RackState& rack, std::uint32_t sample_rate,
                             std::span<const float> input);

// L0, R0, L1, R1, ... over the common length.
std::vector<float> interleave_stereo(std::span<const float> left, std::span<const float> right);

}  // namespace engine::service::render

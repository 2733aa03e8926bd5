#pragma once
// The built-in demo riff: three two-bar bass loops synthesised from note
// tables, and the player that cross-fades the live input to the loop.
//
// Rendering allocates and belongs on a worker thread (the output worker
// builds the player); mixing is allocation-free and runs on the audio thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx-core/stereo/stereo_frame.hpp"

namespace engine::service::render {

inline constexpr unsigned kDemoRiffVariants = 3;

// The mono loop of `variant` (values above 2 render variant 2) at
// max(sample_rate, 8000) Hz: eight beats, peak 0.3, no DC.
std::vector<float> render_demo_riff(std::uint32_t sample_rate, unsigned variant);

// The player kept by the block renderer.
struct DemoRiff {
  std::array<std::vector<float>, kDemoRiffVariants> variants;
  unsigned current_variant = 0;
  std::size_t position = 0;  // read position in the current loop
  float fade_gain = 0.0f;    // 0 = all input, 1 = all riff
  float fade_step = 0.0f;    // per frame; a full fade takes 18 ms
};

// Renders the three variants at max(sample_rate, 8000) Hz; variant 0,
// position 0, fade gain 0.
DemoRiff demo_riff_new(std::uint32_t sample_rate);

// Cross-fades `count` frames in place from the input towards the riff while
// `playing`, and back while not; at full gain both channels carry the mono
// riff. A fade-out that reaches 0 rewinds the loop and leaves the rest of the
// block untouched; a change of variant (values above 2 mean 2) rewinds it.
// Real-time safe.
void demo_riff_mix(DemoRiff& player, fx_core::stereo::StereoFrame* frames, std::size_t count, bool playing,
                   unsigned variant);

}  // namespace engine::service::render

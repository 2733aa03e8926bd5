#pragma once
// Helpers for the delay, reverb and chorus tests.

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "base/float_state.hpp"
#include "tools/test-support/noise.hpp"

namespace time_space_test {

// Uniform noise in [-amplitude, amplitude), reproducible from the seed.
inline std::vector<float> noise(std::size_t n, std::uint32_t seed, float amplitude = 1.0f) {
  return test_signals::uniform_noise(n, seed, amplitude);
}

// Block lengths that exercise odd splits: 1, 96, 127 and the maximum.
inline const std::vector<std::size_t>& odd_block_lengths() {
  static const std::vector<std::size_t> lengths = {1, 96, 127, 1024};
  return lengths;
}

struct Stereo {
  std::vector<float> left, right;
};

// Runs `frames` frames of (left, right) input (zeros past the given input)
// through `process(left_block, right_block)` in blocks of `block` frames.
template <class Process>
Stereo run_blocks(Process&& process, std::vector<float> left, std::vector<float> right, std::size_t frames,
                  std::size_t block = 1024) {
  left.resize(frames, 0.0f);
  right.resize(frames, 0.0f);
  for (std::size_t i = 0; i < frames; i += block) {
    const std::size_t n = std::min(block, frames - i);
    process(std::span(left).subspan(i, n), std::span(right).subspan(i, n));
  }
  return {left, right};
}

}  // namespace time_space_test

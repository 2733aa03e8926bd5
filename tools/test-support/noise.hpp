#pragma once
// Test and benchmark helper: reproducible uniform white noise in
// [-scale, scale], one draw per sample in order.
#include <cstddef>
#include <random>
#include <vector>

namespace test_signals {

inline std::vector<float> uniform_noise(std::size_t n, unsigned seed, float scale = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

}  // namespace test_signals

#pragma once
// Helpers for the delay, reverb and chorus tests.
#include <xmmintrin.h>

#include <cstdint>
#include <random>
#include <vector>

namespace time_space_test {

// Flush-to-zero and denormals-are-zero for the scope, as the audio entry
// points set them; the caller's control word comes back at the end.
class FlushDenormals {
 public:
  FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
  ~FlushDenormals() { _mm_setcsr(saved_); }
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;

 private:
  unsigned saved_;
};

// Uniform noise in [-amplitude, amplitude), reproducible from the seed.
inline std::vector<float> noise(std::size_t n, std::uint32_t seed, float amplitude = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<float> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

// Block lengths that exercise odd splits: 1, 96, 127 and the maximum.
inline const std::vector<std::size_t>& odd_block_lengths() {
  static const std::vector<std::size_t> lengths = {1, 96, 127, 1024};
  return lengths;
}

}  // namespace time_space_test

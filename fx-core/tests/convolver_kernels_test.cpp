#include "fx-core/convolver/kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace fx_core::convolver {
namespace {

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> dist(0.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

// Every shape of block the head meets: square blocks (split into smaller
// blocks from 128 outputs on), blocks shorter than the taps, blocks that are
// no whole number of vectors, and taps that are no multiple of the block.
// Each block is computed whole and in pieces; the pieces give the same bits,
// with inputs after the last one asked for overwritten (they may be stale).
TEST(ConvolverKernels, FirRunMatchesTheDirectSumForEveryShapeAndSplit) {
  const struct {
    std::size_t taps;
    std::size_t block;
  } shapes[] = {{16, 16},  {32, 32},  {64, 64}, {128, 128}, {256, 256}, {256, 128},
                {128, 64}, {256, 64}, {24, 32}, {100, 77},  {8, 3},     {256, 255}};
  for (const auto& shape : shapes) {
    const std::vector<float> h = noise(shape.taps, 1);
    const std::vector<float> x = noise(shape.block + shape.taps - 1, 2);
    std::vector<float> out(shape.block, -1.0f);
    fir_run(h.data(), shape.taps, x.data(), shape.block, 0, out.data(), shape.block);
    for (std::size_t i = 0; i < shape.block; ++i) {
      double want = 0.0;
      double scale = 0.0;
      for (std::size_t k = 0; k < shape.taps; ++k) {
        want += static_cast<double>(h[k]) * x[i + k];
        scale += std::abs(static_cast<double>(h[k]) * x[i + k]);
      }
      ASSERT_NEAR(out[i], want, 1e-6 * scale) << shape.taps << " taps, block " << shape.block << ", output " << i;
    }
    for (std::size_t piece : {1u, 5u, 16u, 37u, 64u}) {
      for (std::size_t first = 0; first < shape.block; first += piece) {
        const std::size_t count = std::min(piece, shape.block - first);
        std::vector<float> seen = x;
        std::fill(seen.begin() + static_cast<std::ptrdiff_t>(first + count + shape.taps - 1), seen.end(), 1e30f);
        std::vector<float> part(count);
        fir_run(h.data(), shape.taps, seen.data(), shape.block, first, part.data(), count);
        for (std::size_t i = 0; i < count; ++i) {
          ASSERT_EQ(part[i], out[first + i])
              << shape.taps << " taps, block " << shape.block << ", pieces of " << piece << ", output " << first + i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace fx_core::convolver

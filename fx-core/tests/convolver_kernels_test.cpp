#include "fx-core/convolver/kernels.hpp"

#include <gtest/gtest.h>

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

// Every shape of run the head meets: square runs (split into smaller
// blocks from 128 outputs on), runs shorter than the taps, runs that are
// no whole number of vectors, and taps that are no multiple of the run.
TEST(ConvolverKernels, FirRunMatchesTheDirectSumForEveryShape) {
  const struct {
    std::size_t taps;
    std::size_t count;
  } shapes[] = {{16, 16}, {32, 32},  {64, 64},  {128, 128}, {256, 256}, {256, 128},
                {128, 64}, {256, 64}, {24, 32}, {100, 77},  {8, 3},     {256, 255}};
  for (const auto& shape : shapes) {
    const std::vector<float> h = noise(shape.taps, 1);
    const std::vector<float> x = noise(shape.count + shape.taps - 1, 2);
    std::vector<float> out(shape.count, -1.0f);
    fir_run(h.data(), shape.taps, x.data(), out.data(), shape.count);
    for (std::size_t i = 0; i < shape.count; ++i) {
      double want = 0.0;
      double scale = 0.0;
      for (std::size_t k = 0; k < shape.taps; ++k) {
        want += static_cast<double>(h[k]) * x[i + k];
        scale += std::abs(static_cast<double>(h[k]) * x[i + k]);
      }
      ASSERT_NEAR(out[i], want, 1e-6 * scale) << shape.taps << " taps, " << shape.count << " outputs, output " << i;
    }
  }
}

}  // namespace
}  // namespace fx_core::convolver

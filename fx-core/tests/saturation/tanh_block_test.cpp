#include "fx-core/saturation/tanh_block.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using fx_core::saturation::tanh_block;

// Each lane of the block form gives the library's bits: over a spread of
// every float (each 4093rd bit pattern, both signs, with every exponent),
// and over the edges of each case the computation tells apart.
TEST(TanhBlock, gives_the_library_tanh_bit_for_bit) {
  std::vector<float> in;
  for (std::uint64_t b = 0; b < (std::uint64_t{1} << 32); b += 4093) {
    in.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
  }
  // Case edges as bit patterns of |x|: 2^-55, 2^-26 (expm1 returns its
  // argument below 2^-25 after the doubling), ln 2 / 4, 1.5 ln 2 / 2, 1, 22,
  // infinity; and arguments whose doubled value lands on each scaling form.
  for (const std::uint32_t edge : {0x24000000u, 0x32800000u, 0x3e317218u, 0x3f051592u, 0x3f800000u, 0x41b00000u,
                                   0x7f800000u, 0x40f00000u, 0x41380000u, 0x41a00000u}) {
    for (std::uint32_t d = 0; d < 5; ++d) {
      for (const std::uint32_t sign : {0u, 0x80000000u}) {
        in.push_back(std::bit_cast<float>((edge - 2 + d) | sign));
      }
    }
  }
  for (const float special : {0.0f, -0.0f, 1e-45f, -1e-45f, std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(), std::bit_cast<float>(0x7fa00001u)}) {
    in.push_back(special);
  }
  std::vector<float> out(in.size());
  tanh_block(in.data(), out.data(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(std::tanh(in[i])))
        << std::hexfloat << in[i];
  }
}

// Blocks of any length, in place: the lanes past a block's end are neither
// read from it nor written.
TEST(TanhBlock, any_length_and_in_place) {
  for (std::size_t n = 0; n <= 9; ++n) {
    std::vector<float> x(n + 2, 7.0f);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.37f * static_cast<float>(i) - 1.1f;
    std::vector<float> want = x;
    for (std::size_t i = 0; i < n; ++i) want[i] = std::tanh(x[i]);
    tanh_block(x.data(), x.data(), n);
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(x[i]), std::bit_cast<std::uint32_t>(want[i])) << n << " " << i;
    }
  }
}

}  // namespace

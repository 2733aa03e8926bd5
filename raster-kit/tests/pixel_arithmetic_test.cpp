/*
 * Checks the pixel arithmetic, mostly by holding fast forms against simpler ones. Byte division,
 * float-to-byte conversion and blend_over are first pinned to literal results; blend_over and
 * modulate then serve as the reference for the row kernels, fetched per SIMD level through
 * row_kernels. The kernels write in place, so a test copies dst into out before a call and keeps
 * dst as the input to the formula. Levels the processor does not support are skipped before their
 * kernels are fetched.
 */
#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <limits>
#include <vector>

#include "raster-kit/color/kernels.hpp"
#include "raster-kit/color/pixel.hpp"
#include "raster-kit/programming_error.hpp"
#include "raster-kit/renderer/canvas.hpp"
#include "raster_fixture.hpp"

namespace {

using namespace raster_kit::color;
using raster_kit::surface::SimdLevel;

TEST(PixelArithmetic, div255_rounds_to_nearest_and_both_forms_agree) {
  // 65025 is 255 * 255, the largest product of two bytes. As 255 is odd, x / 255 never lands on a
  // half, so the tie rule of lround cannot matter: 127 gives 0.498 and goes to 0, 128 gives 0.502
  // and goes to 1.
  EXPECT_EQ(div255(65025), 255u);
  EXPECT_EQ(div255(127), 0u);
  EXPECT_EQ(div255(128), 1u);
  for (std::uint32_t x = 0; x <= 65025; ++x) {
    ASSERT_EQ(div255(x), div255_shifts(x)) << x;
    ASSERT_EQ(div255(x), static_cast<std::uint32_t>(std::lround(x / 255.0))) << x;
  }
}

TEST(PixelArithmetic, unit_to_byte_clamps_float_error) {
  // One half scales to 127.5 and must come out as 128. NaN compares false with any number, so it
  // needs a case of its own: it has to end at 0, not at 255.
  struct Case {
    float v;
    std::uint32_t byte;
  } cases[] = {{std::nextafter(1.0f, 2.0f), 255},
               {1.0f + 1e-3f, 255},
               {1.0f, 255},
               {0.5f, 128},
               {std::nextafter(0.0f, -1.0f), 0},
               {-0.25f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 255},
               {-std::numeric_limits<float>::infinity(), 0}};
  for (const Case& c : cases) EXPECT_EQ(unit_to_byte(c.v), c.byte) << c.v;
}

TEST(PixelArithmetic, blend_over_table) {
  // The source is added whole and the destination is scaled by 255 minus the source alpha. In the
  // first case alpha becomes 128 + 127 = 255 and grey stays 64. With alpha 0 the destination is
  // kept in full: 0xF0 + 0x80 stops at 0xFF, while 0x10 + 0x80 gives 0x90.
  struct Case {
    const char* what;
    std::uint32_t src, dst, out;
  } cases[] = {
      {"grey 64 at alpha 128 over opaque black", 0x80404040u, 0xFF000000u, 0xFF404040u},
      {"opaque source replaces", 0xFF123456u, 0x80FFFFFFu, 0xFF123456u},
      {"alpha-0 source adds with saturation", 0x00F01020u, 0x40208080u, 0x40FF90A0u},
      {"all-zero source changes nothing", 0x00000000u, 0x7F102030u, 0x7F102030u},
  };
  for (const Case& c : cases) EXPECT_EQ(blend_over(c.src, c.dst), c.out) << c.what;
}

// Every (source byte, alpha, destination byte) through each level's row
// kernels equals the scalar formula.
TEST(PixelArithmetic, kernel_levels_match_the_formula_for_every_byte_triple) {
  std::vector<std::uint32_t> src(65536), dst(65536), texels(65536), out(65536);
  for (SimdLevel level : raster_test::kLevels) {
    if (!raster_kit::surface::simd_level_supported(level)) {
      std::printf("processor lacks %s; level skipped\n", raster_test::level_name(level));
      continue;
    }
    const RowKernels& k = row_kernels(level);
    for (std::uint32_t a = 0; a < 256; ++a) {
      for (std::uint32_t s = 0; s < 256; ++s) {
        for (std::uint32_t d = 0; d < 256; ++d) {
          const std::size_t i = s * 256 + d;
          // Each colour channel carries a different permutation of s or d, so the channels all
          // meet every pair of bytes, yet a kernel that mixed up channels would give other
          // results.
          src[i] = a << 24 | (255 - s) << 16 | (s ^ 0x5A) << 8 | s;
          dst[i] = (d ^ 0x33) << 24 | d << 16 | (255 - d) << 8 | d;
        }
      }
      // Odd lengths exercise the single-pixel tails too.
      for (std::size_t len : {std::size_t{65536}, std::size_t{65533}}) {
        out = dst;
        k.blend_row_over(src.data(), out.data(), len);
        for (std::size_t i = 0; i < len; ++i) ASSERT_EQ(out[i], blend_over(src[i], dst[i])) << k.name << " " << i;
      }
      // A constant source over every destination, and modulated texels.
      const std::uint32_t colour = a << 24 | a << 16 | (255 - a) << 8 | (a / 2);
      out = dst;
      // Index a * 257 is a * 256 + a, the entry where s and d both equal a, so the constant source
      // changes along with the alpha.
      k.blend_solid_row(src[a * 257], out.data(), out.size() - 1);
      for (std::size_t i = 0; i + 1 < out.size(); ++i) ASSERT_EQ(out[i], blend_over(src[a * 257], dst[i])) << k.name;
      out = dst;
      k.blend_texel_row(src.data(), colour, out.data(), out.size() - 3);
      for (std::size_t i = 0; i + 3 < out.size(); ++i) {
        ASSERT_EQ(out[i], blend_over(modulate(src[i], colour), dst[i])) << k.name;
      }
    }
  }
}

// Rows mixing runs of all-zero pixels (which the wide forms pass over) with
// other pixels, in the source and in the destination, at several lengths
// and starts: still the formula's bytes.
TEST(PixelArithmetic, zero_runs_in_rows_give_the_formulas_bytes) {
  std::mt19937 rng(5);
  const auto row_with_zero_runs = [&](std::size_t n) {
    std::vector<std::uint32_t> px;
    // A pass adds up to 19 zeros and then up to 11 other pixels, possibly nothing at all; resize
    // cuts off the overshoot.
    while (px.size() < n) {
      px.insert(px.end(), rng() % 20, 0u);
      for (unsigned k = rng() % 12; k > 0; --k) {
        px.push_back(rng() % 4 == 0 ? 0xFF000000u | (rng() & 0xFFFFFFu) : raster_test::random_premultiplied(rng));
      }
    }
    px.resize(n);
    return px;
  };
  for (SimdLevel level : raster_test::kLevels) {
    if (!raster_kit::surface::simd_level_supported(level)) continue;
    const RowKernels& k = row_kernels(level);
    for (int trial = 0; trial < 200; ++trial) {
      // The start of 0 to 7 shifts the rows against the vector width. The pixels before it are
      // compared too, to show that the kernel leaves them alone.
      const std::size_t n = 1 + rng() % 300, start = rng() % 8;
      const std::vector<std::uint32_t> src = row_with_zero_runs(n + start), dst = row_with_zero_runs(n + start);
      std::vector<std::uint32_t> out = dst;
      k.blend_row_over(src.data() + start, out.data() + start, n);
      for (std::size_t i = 0; i < n + start; ++i) {
        ASSERT_EQ(out[i], i < start ? dst[i] : blend_over(src[i], dst[i])) << k.name << " trial " << trial;
      }
      // Setting the lowest alpha bit half the time turns an all-zero colour into alpha 1 with no
      // colour. That still scales the destination, 255 becoming 254, so it must not be passed over
      // like a true zero.
      const std::uint32_t colour = src[start + rng() % n] | (rng() & 1 ? 0 : 0x01000000u);
      out = dst;
      k.blend_solid_row(colour, out.data() + start, n);
      for (std::size_t i = start; i < n + start; ++i) ASSERT_EQ(out[i], blend_over(colour, dst[i])) << k.name;
    }
  }
}

// The shaded rows interpolate in the scalar order in every form, so even
// colours that run past 0 and 1 give the scalar bytes.
TEST(PixelArithmetic, shaded_rows_match_the_scalar_accumulation) {
  const std::size_t n = 1027;
  std::vector<std::uint32_t> dst(n), expected(n), got(n);
  for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint32_t>(i * 2654435761u);
  // Over 1027 pixels the first lane climbs from -0.1 to about 1.23 and the third falls from 1.05
  // to about -0.08, so both limits are crossed inside the row.
  const Lanes start{-0.1f, 0.3f, 1.05f, 0.7f};
  const Lanes dx{0.0013f, -0.0007f, -0.0011f, 0.00031f};
  for (bool blend : {true, false}) {
    expected = dst;
    Lanes v = start;
    // The scalar tail run over the whole row is the reference; it also advances v.
    shaded_pixel_tail(0xC08040FFu, v, dx, expected.data(), n, blend);
    for (SimdLevel level : raster_test::kLevels) {
      if (!raster_kit::surface::simd_level_supported(level)) continue;
      const RowKernels& k = row_kernels(level);
      got = dst;
      Lanes w = start;
      (blend ? k.blend_shaded_row : k.store_shaded_row)(0xC08040FFu, w, dx, got.data(), n);
      EXPECT_EQ(got, expected) << k.name;
      // Float addition is not associative, so exact equality here holds only if the steps were
      // added in the same order.
      EXPECT_EQ(w, v) << k.name;
    }
  }
}

TEST(PixelArithmetic, blend_row_over_refuses_rows_of_unequal_length) {
  std::vector<std::uint32_t> a(4), b(5);
  try {
    raster_kit::renderer::blend_row_over(SimdLevel::kScalar, a, b);
    FAIL() << "no programming error";
  } catch (const raster_kit::ProgrammingError& e) {
    EXPECT_STREQ(e.what(), "assertion failed: source.len() == destination.len()");
  }
}

}  // namespace
